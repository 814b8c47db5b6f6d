/*
 * Reads the category names from section "kategorie", then each category's own section for its
 * subcategories, keeping file order and dropping any category whose section yields none.
 */
#include "tools/sample/CategoryList.h"

#include "platform/ini/IniFile.h"

#include <stdexcept>

TCategoryList TCategoryList::Load(const std::string& fileName) {
    const TIniFile file(fileName);
    std::vector<std::string> names;
    file.ReadSection("kategorie", names);
    TCategoryList list;
    for (const std::string& name : names) {
        TCategory category{name, {}};
        file.ReadSection(name, category.subcategories);
        // A category without subcategories cannot be chosen in the add dialog either.
        if (!category.subcategories.empty()) list.categories_.push_back(std::move(category));
    }
    if (list.categories_.empty())
        throw std::runtime_error("'" + fileName +
                                 "' lists no category with subcategories (section [kategorie])");
    return list;
}
