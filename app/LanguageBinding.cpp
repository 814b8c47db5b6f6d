/*
 * Registers a binding whose built-in text is the property's current value; the guarded pointer
 * skips writes once the target object has been destroyed.
 */
#include "app/LanguageBinding.h"

#include <QPointer>
#include <QVariant>

void BindCaption(TLanguageController& controller, const std::string& key, QObject* target,
                 const char* property) {
    controller.Bind(key, target->property(property).toString().toStdString(),
                    [target = QPointer<QObject>(target), property](const std::string& text) {
                        if (target) target->setProperty(property, QString::fromStdString(text));
                    });
}
