/*
 * Encodes a picture as a single-frame GIF89a in three stages: QuantiseForGif maps each pixel to an
 * index of the fixed palette, Lzw compresses the index stream into variable-width codes packed by
 * TBitPacker, and EncodeGif wraps the result in the header, the 256-entry colour table, an
 * optional transparency extension, the image descriptor and 255-byte sub-blocks. GifPalette is
 * built once and shared; its cube fills indexes 1 to 252 (6 × 7 × 6), leaving 0 for transparency
 * and 253 to 255 black and unused. QuantiseForGif and GifPalette must keep the same index order.
 */
#include "tools/sample/GifEncoder.h"

#include <stdexcept>
#include <unordered_map>

namespace {

constexpr int RedLevels = 6, GreenLevels = 7, BlueLevels = 6;
constexpr int CubeStart = 1; // index 0 is kept for transparency
constexpr int MinCodeSize = 8;
// Codes 0 to 255 stand for the indexes themselves, 256 clears the table and 257 ends the stream,
// so the first new table entry is 258.
constexpr int ClearCode = 1 << MinCodeSize;
constexpr int EndCode = ClearCode + 1;
constexpr int MaxCode = 4095; // codes are at most 12 bits

// The threshold is added before truncation: a channel of 128 with 6 levels gives 2.51, which stays
// level 2 under a threshold of 0.03 and becomes 3 under 0.53.
int Level(int channel, int levels, double threshold) {
    const int level = static_cast<int>(channel * (levels - 1) / 255.0 + threshold);
    return std::min(level, levels - 1);
}

// Packs codes of growing width into bytes, low bit first, as GIF's LZW stream wants them.
class TBitPacker {
public:
    // Fewer than 8 bits stay in the buffer between calls and codes are at most 12 bits wide, so at
    // most 19 bits are ever held in the 32-bit buffer.
    void Put(int code, int width) {
        buffer_ |= static_cast<std::uint32_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    // The last partial byte is written with its unused high bits zero.
    QByteArray Finish() {
        if (bits_ > 0) bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
        buffer_ = 0;
        bits_ = 0;
        return bytes_;
    }

private:
    QByteArray bytes_;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
};

// Needs at least one index, since it starts from front(); EncodeGif's size check guarantees that.
QByteArray Lzw(const std::vector<std::uint8_t>& indexes) {
    TBitPacker out;
    std::unordered_map<std::uint32_t, int> table; // (prefix code << 8 | next index) -> code
    int width = MinCodeSize + 1;
    int lastCode = EndCode;
    out.Put(ClearCode, width);
    int prefix = indexes.front();
    for (std::size_t i = 1; i < indexes.size(); ++i) {
        const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | indexes[i];
        if (const auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.Put(prefix, width);
        // New entries are numbered from 258; when 512 is assigned at width 9, the width grows to
        // 10 before the next code is written.
        table.emplace(key, ++lastCode);
        // The reader adds its entry one code later, so it widens at the same point in the stream.
        if (lastCode >= (1 << width)) ++width;
        // 4095 is below 1 << 12, so the width is still 12 when the clear code goes out; after it
        // the table and the width start over as at the beginning.
        if (lastCode == MaxCode) {
            out.Put(ClearCode, width);
            table.clear();
            width = MinCodeSize + 1;
            lastCode = EndCode;
        }
        prefix = indexes[i];
    }
    out.Put(prefix, width);
    out.Put(EndCode, width);
    return out.Finish();
}

// Little-endian 16-bit word: 300 is written as 0x2C, then 0x01.
void PutWord(QByteArray& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

} // namespace

const std::vector<std::uint32_t>& GifPalette() {
    static const std::vector<std::uint32_t> palette = [] {
        std::vector<std::uint32_t> colours(256, 0);
        int index = CubeStart;
        for (int r = 0; r < RedLevels; ++r)
            for (int g = 0; g < GreenLevels; ++g)
                for (int b = 0; b < BlueLevels; ++b) {
                    // Spreads the levels evenly over 0 to 255 with integer division: green level 3
                    // of 7 gives 3 × 255 / 6 = 127.
                    const auto scale = [](int level, int levels) {
                        return static_cast<std::uint32_t>(level * 255 / (levels - 1));
                    };
                    colours[index++] = scale(r, RedLevels) << 16 | scale(g, GreenLevels) << 8 |
                                       scale(b, BlueLevels);
                }
        return colours;
    }();
    return palette;
}

std::vector<std::uint8_t> QuantiseForGif(const QImage& picture, bool& transparent) {
    static constexpr double Bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Premultiplied pixels are the colour already laid on black.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<std::uint8_t> indexes;
    indexes.reserve(static_cast<std::size_t>(image.width()) * image.height());
    transparent = false;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) < 128) {
                transparent = true;
                indexes.push_back(0);
                continue;
            }
            // Each position in a 4 by 4 tile gets its own threshold between 0.03125 and 0.96875,
            // so a flat colour lying between two levels becomes a fixed mix of both.
            const double threshold = (Bayer[y & 3][x & 3] + 0.5) / 16.0;
            const int r = Level(qRed(row[x]), RedLevels, threshold);
            const int g = Level(qGreen(row[x]), GreenLevels, threshold);
            const int b = Level(qBlue(row[x]), BlueLevels, threshold);
            // The same r-major order as GifPalette: the lightest colour, r 5, g 6, b 5, gives 1 +
            // (5 × 7 + 6) × 6 + 5 = 252, the last cube entry.
            indexes.push_back(
                static_cast<std::uint8_t>(CubeStart + (r * GreenLevels + g) * BlueLevels + b));
        }
    }
    return indexes;
}

QByteArray EncodeGif(const QImage& picture) {
    // The header stores width and height as 16-bit words, and Lzw needs at least one pixel.
    if (picture.width() < 1 || picture.height() < 1 || picture.width() > 0xFFFF ||
        picture.height() > 0xFFFF)
        throw std::invalid_argument("a GIF picture is 1 to 65535 pixels each way");
    bool transparent = false;
    const std::vector<std::uint8_t> indexes = QuantiseForGif(picture, transparent);

    QByteArray out("GIF89a");
    PutWord(out, picture.width());
    PutWord(out, picture.height());
    out.push_back(static_cast<char>(0xF7)); // global colour table of 256 entries, 8 bits each
    out.push_back('\0');                    // background colour index
    out.push_back('\0');                    // square pixels
    for (std::uint32_t colour : GifPalette()) {
        out.push_back(static_cast<char>(colour >> 16));
        out.push_back(static_cast<char>((colour >> 8) & 0xFF));
        out.push_back(static_cast<char>(colour & 0xFF));
    }
    if (transparent) { // graphic control extension naming index 0 transparent
        out.append("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    }
    out.push_back(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, picture.width());
    PutWord(out, picture.height());
    out.push_back('\0'); // no local colour table, not interlaced
    out.push_back(static_cast<char>(MinCodeSize));
    const QByteArray data = Lzw(indexes);
    // Data goes out in sub-blocks of at most 255 bytes, each preceded by its length: 600 bytes
    // become blocks of 255, 255 and 90.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - at);
        out.push_back(static_cast<char>(length));
        out.append(data.constData() + at, length);
    }
    out.push_back('\0'); // end of the image data
    out.push_back(';');  // trailer
    return out;
}
