#pragma once
// EncodeGif: writes a picture as a GIF89a file. Qt reads GIF but cannot write it, so the
// generator carries its own encoder.
//
// Colours come from one fixed palette (a 6x7x6 colour cube, ordered-dithered so that gradients
// keep their shape) rather than one fitted to each picture: the output depends on the pixels
// alone, and fitting is not worth its code for sample art. Pixels less than half opaque become
// the transparent index 0; the rest are taken as laid on black, as the game's item art is.
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>

// The colour of each palette index, as 0xRRGGBB; index 0 is the transparent one.
const std::vector<std::uint32_t>& GifPalette();

// The palette indexes of the picture, row by row, and whether any pixel is transparent.
std::vector<std::uint8_t> QuantiseForGif(const QImage& picture, bool& transparent);

QByteArray EncodeGif(const QImage& picture);
