#pragma once
// What an item picture shows. The vocabulary gives every noun one of these, and the painters draw
// it: as an icon (Art), large in a framed panel or on a paperdoll figure (Gump).
enum class TArtShape {
    // weapons and tools
    Sword,
    Dagger,
    Axe,
    Mace,
    Hammer,
    Spear,
    Staff,
    Bow,
    Crossbow,
    Pickaxe,
    FishingPole,
    Saw,
    Scissors,
    // worn things
    Shield,
    Helmet,
    Breastplate,
    Chainmail,
    Tunic,
    Gloves,
    Boots,
    Cloak,
    Robe,
    Hat,
    Trousers,
    Shirt,
    Belt,
    Sash,
    // goods
    Potion,
    Bottle,
    Ore,
    Ingot,
    Logs,
    Hide,
    Cloth,
    Herb,
    Reagent,
    Gem,
    Ring,
    Necklace,
    Bracelet,
    Earring,
    Mortar,
    // household
    Scroll,
    Map,
    Book,
    Rune,
    Bread,
    Meat,
    Fruit,
    Vegetable,
    Cheese,
    Table,
    Chair,
    Bed,
    Chest,
    Shelf,
    Candlestick,
    Painting,
    Rug,
    Statue,
    Plant,
    Trophy,
    Cup,
    Bag,
};

// Worn on the body: its gump is a paperdoll figure wearing it.
inline bool IsWearable(TArtShape shape) {
    return shape >= TArtShape::Helmet && shape <= TArtShape::Sash;
}

// Reading matter: its gump is a page of parchment.
inline bool IsReadable(TArtShape shape) {
    return shape == TArtShape::Scroll || shape == TArtShape::Map || shape == TArtShape::Book;
}

// Equipment that a fighter names and wears down.
inline bool IsGear(TArtShape shape) {
    return shape <= TArtShape::Crossbow ||
           (shape >= TArtShape::Shield && shape <= TArtShape::Tunic) || shape == TArtShape::Ring ||
           shape == TArtShape::Necklace;
}
