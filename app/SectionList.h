#pragma once
// Fills a drop-down list from the categories file: the key names of one section, sorted as the
// list controls sort (the user's collation, letter case ignored), with nothing selected. A
// missing file or section leaves the list empty.
#include <QString>

class QComboBox;
class TIniFile;

void LoadSectionKeys(const TIniFile& file, const QString& section, QComboBox& list);
