/*
 * Holds the built-in Czech texts of the named constants in one function-local static, which is
 * built on the first call and returned by reference after that.
 */
#include "app/LanguageConstants.h"

const std::vector<std::pair<std::string, std::string>>& BuiltInLanguageConstants() {
    // The keys are the names handlers pass to the language manager, such as search_id_dec for the
    // first search kind.
    static const std::vector<std::pair<std::string, std::string>> constants = {
        {"error1", "Musíte vyplnit všechny údaje!"},
        {"error2", "Musíte vybrat item, který chcete smazat."},
        {"error3", "U tohoto typu grafiky už máte ID stejného čísla."},
        {"search_id_dec", "ID itemu (dec)"},
        {"search_id_hex", "ID itemu (hex)"},
        {"search_name", "Jméno itemu"},
        {"search_name_script", "Jméno ve scriptu"},
        {"show", "Všechno"},
        {"text_category", "Kategorie:"},
        {"text_graphic_type", "Typ grafiky:"},
        {"text_id", "ID:"},
        {"text_name", "Jméno:"},
        {"text_name_script", "Jméno (script):"},
        {"text_subcategory", "Podkategorie:"},
        {"version", "Verze"},
        {"zaznamu", "Počet záznamů:"},
    };
    return constants;
}
