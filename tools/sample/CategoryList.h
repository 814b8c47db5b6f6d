#pragma once
// TCategoryList: the categories and subcategories of a categories file, in file order, as the
// catalogue reads them: the keys of section "kategorie" name the categories, and the keys of the
// section named after a category name its subcategories.
#include <string>
#include <vector>

struct TCategory {
    std::string name;
    std::vector<std::string> subcategories;
};

class TCategoryList {
public:
    // Throws std::runtime_error when the file lists no category that has a subcategory: every
    // sample item needs both.
    static TCategoryList Load(const std::string& fileName);

    const std::vector<TCategory>& Categories() const { return categories_; }

private:
    std::vector<TCategory> categories_;
};
