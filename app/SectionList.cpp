/*
 * Reads one section's key names, sorts them case-insensitively by the locale's collation, and
 * replaces the combo box's items with no item selected.
 */
#include "app/SectionList.h"

#include "platform/ini/IniFile.h"

#include <QCollator>
#include <QComboBox>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

void LoadSectionKeys(const TIniFile& file, const QString& section, QComboBox& list) {
    std::vector<std::string> keys;
    file.ReadSection(section.toStdString(), keys);
    QStringList items;
    for (const std::string& key : keys)
        items << QString::fromStdString(key);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps keys that compare equal, such as "Box" and "box", in file order.
    std::stable_sort(items.begin(), items.end(), collator);
    list.clear();
    list.addItems(items);
    list.setCurrentIndex(-1);
}
