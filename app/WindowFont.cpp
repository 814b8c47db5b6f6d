/*
 * Builds the window font; the sans-serif hint covers a missing DejaVu Sans.
 */
#include "app/WindowFont.h"

QFont CatalogueFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
