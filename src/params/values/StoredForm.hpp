// The one reader and the one writer of the arbitrary-data values' stored forms. Every
// form is a header record, then the bytes of whole records that the header claims, and
// for some forms a closing zero byte. A form is described by a small traits type:
//
//     struct SomeForm {
//         using Header = ...;   // its layout pinned where it is declared
//         using Record = ...;
//         static uint64_t claimed_bytes(const Header&);  // bytes of records it says follow
//         static constexpr bool kClosingZero = ...;
//         static constexpr uint64_t kMaxRecords = ...;   // the most any writer stores
//     };
//
// Stored values come from project files, so the reader believes a claim only as far as
// the block really reaches, and a block shorter than its header reads as a zeroed header.
// Nor does it read more records than a writer ever stores: a file that claims millions
// would otherwise cost every frame that reads it. The block itself is left whole, so the
// value still flattens back to the bytes it came from.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "ArbHandles.hpp"
#include "ArbLock.hpp"

// A locked value seen through its form.
template <typename Form>
class StoredView {
public:
    using Header = typename Form::Header;
    using Record = typename Form::Record;
    static_assert(std::is_trivially_copyable_v<Header> && std::is_trivially_copyable_v<Record>);

    explicit StoredView(const ArbLock& lock) : lock_(lock) {
        if (!lock_.locked()) return;
        const uint64_t have = lock_.size() < sizeof(Header) ? lock_.size() : sizeof(Header);
        std::memcpy(&header_, lock_.data(), static_cast<size_t>(have));
        if (lock_.size() >= sizeof(Header)) {
            const uint64_t whole =
                whole_records(Form::claimed_bytes(header_), lock_.size(), sizeof(Header), sizeof(Record));
            count_ = whole < Form::kMaxRecords ? whole : Form::kMaxRecords;
        }
    }

    const Header& header() const { return header_; }
    uint64_t count() const { return count_; }
    Record record(uint64_t i) const {
        Record r;
        std::memcpy(&r, lock_.data() + offset(i), sizeof r);
        return r;
    }
    // Writes the header in place; the block must hold a whole header.
    void set_header(const Header& h) {
        header_ = h;
        std::memcpy(lock_.data(), &h, sizeof h);
    }
    // Writes record i in place; i must be below count().
    void set_record(uint64_t i, const Record& r) const { std::memcpy(lock_.data() + offset(i), &r, sizeof r); }
    std::vector<Record> records() const {
        std::vector<Record> out(static_cast<size_t>(count_));
        if (count_ != 0) std::memcpy(out.data(), lock_.data() + sizeof(Header), static_cast<size_t>(count_ * sizeof(Record)));
        return out;
    }

private:
    static uint64_t offset(uint64_t i) { return sizeof(Header) + i * sizeof(Record); }

    const ArbLock& lock_;
    Header header_{};
    uint64_t count_ = 0;
};

// The bytes of a stored value: header, records and (when the form has one) the closing zero.
template <typename Form>
std::vector<uint8_t> stored_bytes(const typename Form::Header& header, const typename Form::Record* records,
                                  uint64_t count) {
    const uint64_t record_bytes = count * sizeof(typename Form::Record);
    std::vector<uint8_t> bytes(sizeof header + record_bytes + (Form::kClosingZero ? 1 : 0), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (record_bytes != 0) std::memcpy(bytes.data() + sizeof header, records, static_cast<size_t>(record_bytes));
    return bytes;
}

// Makes a new handle holding the stored value and stores it through `handle` once it is
// complete; what `handle` held before is not disposed of. 4 when it cannot be made.
template <typename Form>
PF_Err write_stored(const PF_HandleSuite1* suite, PF_Handle* handle, const typename Form::Header& header,
                    const typename Form::Record* records, uint64_t count) {
    std::vector<uint8_t> bytes;
    try {
        bytes = stored_bytes<Form>(header, records, count);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    }
    return Arb_MakeFromBytes(suite, bytes.data(), bytes.size(), handle);
}
