#include "engine/storage/PpmCompressor.h"

#include "engine/base/Bytes.h"
#include "engine/storage/PpmModel.h"
#include "engine/storage/RangeCoder.h"

#include <algorithm>
#include <exception>

namespace {

constexpr uint8_t MethodStored = 0;
constexpr uint8_t MethodModelled = 1;
constexpr size_t ModelledHeaderSize = 7;
constexpr int MaxMemoryMegabytes = 100;
// The range decoder may look a few bytes past the data the encoder wrote (its tail is cut to
// the bytes that matter); more than this means the input was cut short.
constexpr size_t MaxOverrun = 8;
// How often the encoder checks whether it is gaining anything at all.
constexpr int32_t ProbeInterval = 65536;

void Store(const uint8_t* input, int32_t size, std::vector<uint8_t>& output) {
    output.assign(1, MethodStored);
    output.insert(output.end(), input, input + size);
}

// False when the model did no better than storing (checked along the way, so that a picture
// does not pay for the whole model before it is stored).
bool Model(int order, int memoryMegabytes, const uint8_t* input, int32_t size,
           std::vector<uint8_t>& output) {
    output.assign(ModelledHeaderSize, 0);
    output[0] = MethodModelled;
    output[1] = static_cast<uint8_t>(order);
    output[2] = static_cast<uint8_t>(memoryMegabytes);
    zdb::StoreLE<int32_t>(output.data() + 3, size);
    TZDBPpmModel model(order, int64_t{memoryMegabytes} << 20, input, size);
    TZDBRangeEncoder coder(output);
    for (int32_t i = 0; i < size; ++i) {
        model.EncodeSymbol(coder, input[i]);
        model.Update();
        if ((i + 1) % ProbeInterval == 0 && output.size() > static_cast<size_t>(i) + 1)
            return false;
    }
    coder.Finish();
    return output.size() < static_cast<size_t>(size) + 1;
}

} // namespace

bool PpmCompressBuffer(int order, int memoryMegabytes, const uint8_t* input, int32_t size,
                       std::vector<uint8_t>& output) {
    if (size <= 0 || order < 1 || order > TZDBPpmModel::MaxOrderLimit || memoryMegabytes < 1 ||
        memoryMegabytes > MaxMemoryMegabytes)
        return false;
    try {
        if (!Model(order, memoryMegabytes, input, size, output)) Store(input, size, output);
        return true;
    } catch (const std::exception&) { // no memory for the model (engine limit or heap)
        output.clear();
        return false;
    }
}

bool PpmDecompressBuffer(const uint8_t* input, int32_t size, int32_t expectedSize,
                         std::vector<uint8_t>& output) {
    output.clear();
    if (size < 1 || expectedSize < 1) return false;
    if (input[0] == MethodStored) {
        if (size - 1 != expectedSize) return false;
        output.assign(input + 1, input + size);
        return true;
    }
    if (input[0] != MethodModelled || static_cast<size_t>(size) < ModelledHeaderSize) return false;
    const int order = input[1];
    const int memoryMegabytes = input[2];
    if (order < 1 || order > TZDBPpmModel::MaxOrderLimit || memoryMegabytes < 1 ||
        memoryMegabytes > MaxMemoryMegabytes || zdb::LoadLE<int32_t>(input + 3) != expectedSize)
        return false;
    try {
        // The output grows as symbols are decoded, so that a damaged expected size costs only
        // what the data really decodes to.
        const auto expected = static_cast<size_t>(expectedSize);
        output.resize(std::min(expected, std::max<size_t>(static_cast<size_t>(size) * 4, 65536)));
        TZDBPpmModel model(order, int64_t{memoryMegabytes} << 20, output.data(), expectedSize);
        TZDBRangeDecoder coder(input + ModelledHeaderSize, size - ModelledHeaderSize);
        for (size_t i = 0; i < expected; ++i) {
            if (i == output.size()) {
                output.resize(std::min(expected, output.size() * 2));
                model.MoveText(output.data());
            }
            output[i] = model.DecodeSymbol(coder);
            if (model.Damaged() || coder.Overrun() > MaxOverrun) {
                output.clear();
                return false;
            }
            model.Update();
        }
        return true;
    } catch (const std::exception&) {
        output.clear();
        return false;
    }
}
