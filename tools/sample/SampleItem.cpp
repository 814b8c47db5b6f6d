/*
 * Maps each graphic kind to the word stored in `grafika` and each picture format to the extension
 * used in the file name, dot included.
 */
#include "tools/sample/SampleItem.h"

const char* KindName(TGraphicKind kind) {
    switch (kind) {
    case TGraphicKind::Tile:
        return "Tile";
    case TGraphicKind::Art:
        return "Art";
    case TGraphicKind::Gump:
        return "Gump";
    }
    // Reached only for a value outside the enumerators, which gives an empty string.
    return "";
}

const char* FormatExtension(TPictureFormat format) {
    switch (format) {
    case TPictureFormat::Bmp:
        return ".bmp";
    case TPictureFormat::Jpg:
        return ".jpg";
    case TPictureFormat::Gif:
        return ".gif";
    case TPictureFormat::Png:
        return ".png";
    }
    return "";
}
