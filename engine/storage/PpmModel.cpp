#include "engine/storage/PpmModel.h"

#include "engine/storage/RangeCoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr uint32_t UnitSize = 8;
// A successor with this bit set is a text position, otherwise the unit of a context.
constexpr uint32_t TextBit = 0x80000000u;
// Escape method D: a new symbol counts 1, each later occurrence 2, an escape the number of
// distinct symbols. Halving at MaxFreq keeps totals below 2^16 and follows changing data.
constexpr uint16_t NewFreq = 1;
constexpr uint16_t FreqStep = 2;
constexpr uint16_t MaxFreq = 124;
// Hit probabilities of single-symbol contexts, in 1/4096, moved 1/32 towards each outcome.
constexpr uint32_t BinaryTotal = 4096;
constexpr int AdaptShift = 5;
constexpr uint32_t MaxSizeClass = 8; // state arrays of 1, 2, 4 ... 256 states
// Escape probabilities of the longest context, in 1/65536, learnt per class of context.
constexpr uint32_t EscapeOne = 65536;
constexpr uint16_t InitialEscape = 8192;
constexpr uint32_t MaxTotal = 65536;

} // namespace

struct TZDBPpmModel::TState {
    uint8_t Symbol;
    uint8_t Unused;
    uint16_t Freq;
    uint32_t Successor; // 0: none; TextBit: where the longer context occurred once; else context
};

struct TZDBPpmModel::TContext {
    uint32_t Suffix; // 0 for the root only
    uint32_t Stats;  // first unit of the state array (capacity 1 << SizeClass)
    uint32_t SummFreq;
    uint16_t NumStats;
    uint8_t Order;
    uint8_t SizeClass;
};

TZDBPpmModel::TZDBPpmModel(int maxOrder, int64_t memoryBytes, const uint8_t* text, int32_t length)
    : maxOrder_(std::clamp(maxOrder, 1, MaxOrderLimit)), text_(text) {
    static_assert(sizeof(TState) == UnitSize && sizeof(TContext) == 2 * UnitSize);
    // The most one symbol can take: a grown state array in every context of the chain and a
    // new context with one state at every order.
    reserveUnits_ = static_cast<uint32_t>((maxOrder_ + 1) * ((1u << MaxSizeClass) + 3) + 16);
    // Amortised, a symbol takes at most 10 units per order (state arrays at most double), so a
    // short input does not need the whole memory size.
    const int64_t needed =
        (int64_t{length} + 1) * 10 * (maxOrder_ + 1) + 2 * int64_t{reserveUnits_};
    int64_t units = std::min(memoryBytes / UnitSize, needed);
    units = std::max(units, 2 * int64_t{reserveUnits_} + 4);
    units = std::min<int64_t>(units, (INT32_MAX - 64) / UnitSize);
    arena_ = std::make_unique<TZDBMemoryBuffer>(static_cast<int32_t>(units * UnitSize));
    base_ = arena_->Data();
    units_ = static_cast<uint32_t>(units);

    for (uint32_t bucket = 0; bucket < 32; ++bucket)
        for (auto& byOrder : binary_[bucket])
            for (auto& p : byOrder)
                p = static_cast<uint16_t>(BinaryTotal - BinaryTotal / (bucket + 3));
    for (auto& byStats : escape_)
        for (auto& byOrder : byStats)
            for (auto& p : byOrder)
                p = InitialEscape;
    Restart();
}

TZDBPpmModel::TContext* TZDBPpmModel::Ctx(uint32_t unit) const {
    return reinterpret_cast<TContext*>(base_ + size_t{unit} * UnitSize);
}

TZDBPpmModel::TState* TZDBPpmModel::States(uint32_t unit) const {
    return reinterpret_cast<TState*>(base_ + size_t{unit} * UnitSize);
}

void TZDBPpmModel::Restart() {
    high_ = 2; // unit 0 stays unused so that 0 can mean "no context"
    std::fill(std::begin(freeLists_), std::end(freeLists_), 0u);
    root_ = AllocUnits(2);
    *Ctx(root_) = TContext{0, 0, 0, 0, 0, 0};
    current_ = root_;
}

uint32_t TZDBPpmModel::AllocUnits(uint32_t count) {
    // StartSymbol keeps a reserve for the whole symbol, so this cannot fail; if the reserve
    // were ever wrong, coding stops instead of overrunning the arena.
    if (units_ - high_ < count) throw std::length_error("PPM model arena exhausted");
    const uint32_t unit = high_;
    high_ += count;
    return unit;
}

uint32_t TZDBPpmModel::AllocStates(uint32_t sizeClass) {
    if (const uint32_t unit = freeLists_[sizeClass]; unit != 0) {
        freeLists_[sizeClass] = States(unit)->Successor;
        return unit;
    }
    return AllocUnits(1u << sizeClass);
}

void TZDBPpmModel::FreeStates(uint32_t unit, uint32_t sizeClass) {
    States(unit)->Successor = freeLists_[sizeClass];
    freeLists_[sizeClass] = unit;
}

uint32_t TZDBPpmModel::NewContext(uint32_t order, uint32_t suffix, uint8_t symbol,
                                  uint32_t successor) {
    const uint32_t context = AllocUnits(2);
    const uint32_t stats = AllocStates(0);
    *States(stats) = TState{symbol, 0, NewFreq, successor};
    *Ctx(context) = TContext{suffix, stats, NewFreq, 1, static_cast<uint8_t>(order), 0};
    return context;
}

void TZDBPpmModel::AddState(uint32_t context, uint8_t symbol, uint32_t successor) {
    TContext& c = *Ctx(context);
    if (c.NumStats >= 256) return; // every symbol is there (cannot be: it escaped this context)
    if (c.NumStats == 0) {
        c.Stats = AllocStates(0);
        c.SizeClass = 0;
    } else if (c.NumStats == (1u << c.SizeClass)) {
        const uint32_t grown = AllocStates(c.SizeClass + 1u);
        std::memcpy(States(grown), States(c.Stats), size_t{c.NumStats} * UnitSize);
        FreeStates(c.Stats, c.SizeClass);
        c.Stats = grown;
        ++c.SizeClass;
    }
    States(c.Stats)[c.NumStats] = TState{symbol, 0, NewFreq, successor};
    ++c.NumStats;
    c.SummFreq += NewFreq;
}

uint32_t TZDBPpmModel::FindState(uint32_t context, uint8_t symbol) const {
    const TContext& c = *Ctx(context);
    const TState* s = States(c.Stats);
    for (uint32_t i = 0; i < c.NumStats; ++i)
        if (s[i].Symbol == symbol) return c.Stats + i;
    return 0;
}

// Makes the context that follows `symbol` in `context` (cut to MaxOrder) a real context, and
// every shorter one that was still only a text position. The shorter ones all occurred at the
// same place in the text, so they all get the symbol that followed there, and each finds it in
// its suffix. Any break of that shape falls back to the root: both coders do the same.
uint32_t TZDBPpmModel::CreateSuccessors(uint32_t context, uint32_t state, uint8_t symbol) {
    uint32_t chainContexts[MaxOrderLimit + 2];
    uint32_t chainStates[MaxOrderLimit + 2];
    int count = 0;
    uint32_t base = 0;
    for (;;) {
        const uint32_t successor = States(state)->Successor;
        if (successor != 0 && (successor & TextBit) == 0) {
            base = successor;
            break;
        }
        if (successor == 0 || count > maxOrder_) return root_;
        chainContexts[count] = context;
        chainStates[count] = state;
        ++count;
        if (context == root_) {
            base = root_;
            break;
        }
        context = Ctx(context)->Suffix;
        if (context == 0) return root_;
        state = FindState(context, symbol);
        if (state == 0) return root_;
    }
    while (count > 0) {
        --count;
        TState& s = *States(chainStates[count]);
        const TContext& g = *Ctx(chainContexts[count]);
        if (g.Order >= maxOrder_) {
            // A longest context has no longer one: its successor is the next longest context.
            s.Successor = base;
            continue;
        }
        const uint32_t at = s.Successor & ~TextBit;
        if (at > static_cast<uint32_t>(position_)) return root_;
        const uint32_t created = NewContext(g.Order + 1u, base, text_[at], (at + 1) | TextBit);
        s.Successor = created;
        base = created;
    }
    return base;
}

void TZDBPpmModel::Rescale(TContext& context) {
    TState* s = States(context.Stats);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < context.NumStats; ++i) {
        s[i].Freq = static_cast<uint16_t>((s[i].Freq + 1) >> 1);
        sum += s[i].Freq;
    }
    context.SummFreq = sum;
}

void TZDBPpmModel::StartSymbol() {
    if (units_ - high_ < reserveUnits_) Restart();
    if (++generation_ == 0) {
        std::fill(std::begin(excluded_), std::end(excluded_), 0u);
        generation_ = 1;
    }
    excludedCount_ = 0;
    escapedCount_ = 0;
    foundContext_ = 0;
}

void TZDBPpmModel::Exclude(const TContext& context) {
    const TState* s = States(context.Stats);
    for (uint32_t i = 0; i < context.NumStats; ++i) {
        if (IsExcluded(s[i].Symbol)) continue;
        excluded_[s[i].Symbol] = generation_;
        ++excludedCount_;
    }
}

uint16_t& TZDBPpmModel::BinaryProbability(const TContext& context, const TState& state) {
    const int bucket = std::min(state.Freq >> 1, 31);
    const int order = std::min<int>(context.Order, MaxOrderLimit - 1);
    return binary_[bucket][order][lastHit_ ? 1 : 0];
}

// Classes: number of symbols, order, and how often the context has been used per symbol.
uint16_t& TZDBPpmModel::EscapeProbability(const TContext& context) {
    static constexpr uint8_t StatsClass[17] = {0, 0, 0, 1, 2, 3, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
    const uint32_t n = context.NumStats;
    const int stats = n <= 16 ? StatsClass[n] : (n <= 32 ? 7 : (n <= 64 ? 8 : 9));
    static constexpr uint8_t OrderClass[MaxOrderLimit + 1] = {0, 1, 2, 3, 4, 5, 5, 6, 6,
                                                              6, 7, 7, 7, 7, 7, 7, 7};
    const int order = OrderClass[std::min<int>(context.Order, MaxOrderLimit)];
    const uint32_t s = context.SummFreq;
    const int use = s < 2 * n ? 0 : (s < 4 * n ? 1 : (s < 8 * n ? 2 : 3));
    return escape_[stats][order][use];
}

// The escape's share of the total that makes its probability the learnt one.
uint32_t TZDBPpmModel::EscapeFreq(uint16_t probability, uint32_t summFreq) {
    const uint64_t p = std::clamp<uint32_t>(probability, 64, EscapeOne - 64);
    const uint64_t freq = p * summFreq / (EscapeOne - p);
    return static_cast<uint32_t>(std::clamp<uint64_t>(freq, 1, MaxTotal - summFreq));
}

void TZDBPpmModel::Learn(uint16_t& probability, bool hit, uint32_t one) {
    if (hit)
        probability = static_cast<uint16_t>(probability + ((one - 1 - probability) >> AdaptShift));
    else
        probability = static_cast<uint16_t>(probability - (probability >> AdaptShift));
}

void TZDBPpmModel::Found(uint32_t context, uint32_t index) {
    foundContext_ = context;
    foundIndex_ = index;
    lastHit_ = escapedCount_ == 0;
}

void TZDBPpmModel::Escaped(uint32_t context) {
    // The chain from the longest context to the root has at most MaxOrder + 1 contexts.
    if (escapedCount_ < MaxOrderLimit + 2) escaped_[escapedCount_++] = context;
}

int32_t TZDBPpmModel::EncodeBinary(TZDBRangeEncoder& coder, uint32_t context, uint8_t symbol) {
    const TContext& c = *Ctx(context);
    const TState& s = *States(c.Stats);
    uint16_t& p = BinaryProbability(c, s);
    if (s.Symbol == symbol) {
        coder.Encode(0, p, BinaryTotal);
        p = static_cast<uint16_t>(p + ((BinaryTotal - p) >> AdaptShift));
        return 0;
    }
    coder.Encode(p, BinaryTotal - p, BinaryTotal);
    p = static_cast<uint16_t>(p - (p >> AdaptShift));
    Exclude(c);
    return -1;
}

int32_t TZDBPpmModel::DecodeBinary(TZDBRangeDecoder& coder, uint32_t context) {
    const TContext& c = *Ctx(context);
    const TState& s = *States(c.Stats);
    uint16_t& p = BinaryProbability(c, s);
    if (coder.GetFreq(BinaryTotal) < p) {
        coder.Decode(0, p);
        p = static_cast<uint16_t>(p + ((BinaryTotal - p) >> AdaptShift));
        return 0;
    }
    coder.Decode(p, BinaryTotal - p);
    p = static_cast<uint16_t>(p - (p >> AdaptShift));
    Exclude(c);
    return -1;
}

int32_t TZDBPpmModel::EncodeInContext(TZDBRangeEncoder& coder, uint32_t context, uint8_t symbol) {
    const TContext& c = *Ctx(context);
    if (c.NumStats == 0) return -1;
    const TState* s = States(c.Stats);
    if (excludedCount_ == 0) {
        uint16_t& escape = EscapeProbability(c);
        const uint32_t total = c.SummFreq + EscapeFreq(escape, c.SummFreq);
        uint32_t cum = 0;
        for (uint32_t i = 0; i < c.NumStats; ++i) {
            if (s[i].Symbol == symbol) {
                coder.Encode(cum, s[i].Freq, total);
                Learn(escape, false, EscapeOne);
                return static_cast<int32_t>(i);
            }
            cum += s[i].Freq;
        }
        coder.Encode(c.SummFreq, total - c.SummFreq, total);
        Learn(escape, true, EscapeOne);
        Exclude(c);
        return -1;
    }
    uint32_t sum = 0, count = 0, cum = 0;
    int32_t index = -1;
    for (uint32_t i = 0; i < c.NumStats; ++i) {
        if (IsExcluded(s[i].Symbol)) continue;
        if (s[i].Symbol == symbol) {
            index = static_cast<int32_t>(i);
            cum = sum;
        }
        sum += s[i].Freq;
        ++count;
    }
    if (count == 0) return -1; // nothing left to code here: the escape is certain
    if (index >= 0) {
        coder.Encode(cum, s[index].Freq, sum + count);
        return index;
    }
    coder.Encode(sum, count, sum + count);
    Exclude(c);
    return -1;
}

int32_t TZDBPpmModel::DecodeInContext(TZDBRangeDecoder& coder, uint32_t context) {
    const TContext& c = *Ctx(context);
    if (c.NumStats == 0) return -1;
    const TState* s = States(c.Stats);
    if (excludedCount_ == 0) {
        uint16_t& escape = EscapeProbability(c);
        const uint32_t total = c.SummFreq + EscapeFreq(escape, c.SummFreq);
        const uint32_t value = coder.GetFreq(total);
        uint32_t cum = 0;
        for (uint32_t i = 0; i < c.NumStats && value >= cum; ++i) {
            if (value < cum + s[i].Freq) {
                coder.Decode(cum, s[i].Freq);
                Learn(escape, false, EscapeOne);
                return static_cast<int32_t>(i);
            }
            cum += s[i].Freq;
        }
        coder.Decode(c.SummFreq, total - c.SummFreq);
        Learn(escape, true, EscapeOne);
        Exclude(c);
        return -1;
    }
    uint32_t sum = 0, count = 0;
    for (uint32_t i = 0; i < c.NumStats; ++i) {
        if (IsExcluded(s[i].Symbol)) continue;
        sum += s[i].Freq;
        ++count;
    }
    if (count == 0) return -1;
    const uint32_t value = coder.GetFreq(sum + count);
    if (value < sum) {
        uint32_t cum = 0;
        for (uint32_t i = 0; i < c.NumStats; ++i) {
            if (IsExcluded(s[i].Symbol)) continue;
            if (value < cum + s[i].Freq) {
                coder.Decode(cum, s[i].Freq);
                return static_cast<int32_t>(i);
            }
            cum += s[i].Freq;
        }
    }
    coder.Decode(sum, count);
    Exclude(c);
    return -1;
}

void TZDBPpmModel::EncodeSymbol(TZDBRangeEncoder& coder, uint8_t symbol) {
    StartSymbol();
    uint32_t context = current_;
    for (int depth = 0; context != 0 && depth <= maxOrder_; ++depth) {
        const TContext& c = *Ctx(context);
        const int32_t index = excludedCount_ == 0 && c.NumStats == 1
                                  ? EncodeBinary(coder, context, symbol)
                                  : EncodeInContext(coder, context, symbol);
        if (index >= 0) return Found(context, static_cast<uint32_t>(index));
        Escaped(context);
        context = c.Suffix;
    }
    // Below the root every symbol not yet excluded is equally likely.
    uint32_t below = 0;
    for (uint32_t s = 0; s < symbol; ++s)
        if (!IsExcluded(static_cast<uint8_t>(s))) ++below;
    coder.Encode(below, 1, 256u - static_cast<uint32_t>(excludedCount_));
    lastHit_ = false;
}

uint8_t TZDBPpmModel::DecodeSymbol(TZDBRangeDecoder& coder) {
    StartSymbol();
    uint32_t context = current_;
    for (int depth = 0; context != 0 && depth <= maxOrder_; ++depth) {
        const TContext& c = *Ctx(context);
        const int32_t index = excludedCount_ == 0 && c.NumStats == 1
                                  ? DecodeBinary(coder, context)
                                  : DecodeInContext(coder, context);
        if (index >= 0) {
            Found(context, static_cast<uint32_t>(index));
            return States(c.Stats)[index].Symbol;
        }
        Escaped(context);
        context = c.Suffix;
    }
    lastHit_ = false;
    const uint32_t total = 256u - static_cast<uint32_t>(excludedCount_);
    if (total == 0) { // an escape from a context that holds every symbol
        damaged_ = true;
        return 0;
    }
    uint32_t value = coder.GetFreq(total);
    coder.Decode(value, 1);
    for (uint32_t s = 0; s < 256; ++s) {
        if (IsExcluded(static_cast<uint8_t>(s))) continue;
        if (value-- == 0) return static_cast<uint8_t>(s);
    }
    damaged_ = true; // unreachable: value < total
    return 0;
}

void TZDBPpmModel::Update() {
    const uint8_t symbol = text_[position_];
    const uint32_t next = static_cast<uint32_t>(position_ + 1) | TextBit;
    uint32_t following = root_;
    if (foundContext_ != 0) {
        TContext& f = *Ctx(foundContext_);
        const uint32_t stateUnit = f.Stats + foundIndex_;
        const uint32_t successor = States(stateUnit)->Successor;
        following = successor != 0 && (successor & TextBit) == 0
                        ? successor
                        : CreateSuccessors(foundContext_, stateUnit, symbol);
        TState* s = States(f.Stats);
        s[foundIndex_].Freq = static_cast<uint16_t>(s[foundIndex_].Freq + FreqStep);
        f.SummFreq += FreqStep;
        if (s[foundIndex_].Freq > MaxFreq) Rescale(f);
        // Frequent symbols drift to the front, where the searches find them first.
        if (foundIndex_ > 0 && s[foundIndex_].Freq > s[foundIndex_ - 1].Freq)
            std::swap(s[foundIndex_], s[foundIndex_ - 1]);
    }
    for (int i = 0; i < escapedCount_; ++i)
        AddState(escaped_[i], symbol, next);
    current_ = following;
    ++position_;
}
