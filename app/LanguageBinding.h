#pragma once
// Binds Qt properties to a window's language controller: the property's current value is the
// built-in text, and every translation writes the property.
#include "platform/lang/LanguageController.h"

#include <QObject>

// key is "Control.Property" (or "Property" for the window itself) as in translation files;
// property is the Qt property that shows the text ("text", "title", "windowTitle", ...).
void BindCaption(TLanguageController& controller, const std::string& key, QObject* target,
                 const char* property);
