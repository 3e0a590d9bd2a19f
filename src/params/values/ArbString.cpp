#include "ArbString.hpp"

#include <algorithm>
#include <cstring>

#include "ArbLock.hpp"
#include "StoredForm.hpp"
#include "host_suite_handler.h"

namespace {

constexpr std::string_view kKeyword = "ArbString";

// The in data's own handle callbacks, in the shape of the handle suite.
PF_HandleSuite1 handles_of(const PF_InData* in_data) {
    PF_HandleSuite1 suite{};
    if (in_data && in_data->utils) {
        suite.host_new_handle = in_data->utils->host_new_handle;
        suite.host_lock_handle = in_data->utils->host_lock_handle;
        suite.host_unlock_handle = in_data->utils->host_unlock_handle;
        suite.host_dispose_handle = in_data->utils->host_dispose_handle;
        suite.host_get_handle_size = in_data->utils->host_get_handle_size;
    }
    return suite;
}

bool has_handle_callbacks(const PF_HandleSuite1& s) {
    return s.host_new_handle && s.host_lock_handle && s.host_unlock_handle && s.host_dispose_handle &&
           s.host_get_handle_size;
}

// The text's length within a record: up to the first 0, at most 63.
size_t length_of(const char* bytes) {
    return static_cast<size_t>(std::find(bytes, bytes + kArbStringMaxLength, '\0') - bytes);
}

// The text of a stored value: its bytes up to the first 0, at most 63 and never past the
// block's end, whatever the bytes say.
std::string text_of(const ArbLock& lock) {
    const StoredView<TextForm> stored(lock);
    return std::string(stored.header().text, length_of(stored.header().text));
}

// The record of a text: its bytes, then zeros to the 64th byte.
ArbStringStored record_of(std::string_view text) {
    ArbStringStored record{};
    std::memcpy(record.text, text.data(), std::min<size_t>(text.size(), kArbStringMaxLength));
    return record;
}

// Writes the text into a locked value that holds a whole record.
void store_text(const ArbLock& lock, std::string_view text) { StoredView<TextForm>(lock).set_header(record_of(text)); }

char escape_of(char c) {
    switch (c) {
        case '\t': return 't';
        case '\n': return 'n';
        case '\r': return 'r';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool refcon_matches(const void* refcon) { return refcon == reinterpret_cast<const void*>(kLightNameRefcon); }

// Writes the text form into a buffer of n bytes, kept terminated after every character.
PF_Err print_into(char* buffer, A_u_long n, std::string_view text) {
    A_u_long pos = 0;
    const std::string head = std::string(kKeyword) + " \"";
    std::memcpy(buffer, head.data(), head.size());
    pos = static_cast<A_u_long>(head.size());
    buffer[pos] = '\0';
    for (char c : text) {
        if (const char e = escape_of(c)) {
            if (pos + 3 > n) return PF_Err_OUT_OF_MEMORY;
            buffer[pos++] = '\\';
            buffer[pos++] = e;
        } else {
            if (pos + 2 > n) return PF_Err_OUT_OF_MEMORY;
            buffer[pos++] = c;
        }
        buffer[pos] = '\0';
    }
    if (pos + 2 > n) return PF_Err_OUT_OF_MEMORY;
    buffer[pos++] = '"';
    buffer[pos] = '\0';
    return PF_Err_NONE;
}

PF_Err print(const PF_HandleSuite1& handles, PF_ArbPrintArgs& args) {
    if (args.print_sizeLu == 0 || !args.arbH || !args.print_bufferPC) return PF_Err_NONE;
    args.print_bufferPC[0] = '\0';
    ArbLock value(&handles, args.arbH);  // unlocks on every way out
    if (!value.locked()) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    if (args.print_flags != 0 || args.print_sizeLu < kArbStringPrintSize) return PF_Err_NONE;
    return print_into(args.print_bufferPC, args.print_sizeLu, text_of(value));
}

PF_Err scan(PF_InData* in_data, PF_OutData* out_data, const PF_HandleSuite1& handles, PF_ArbScanArgs& args) {
    if (PF_Err err = CreateDefaultArbString(in_data, out_data, args.arbPH)) return err;
    if (args.bytes_to_scanLu == 0 || !args.bufPC) return PF_Err_NONE;
    ArbLock value(&handles, *args.arbPH);
    if (!value.locked() || value.size() < kArbStringSize) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    store_text(value, arb_string_scan(std::string_view(args.bufPC, args.bytes_to_scanLu)));
    return PF_Err_NONE;
}

PF_Err unflatten(const PF_HandleSuite1& handles, PF_ArbUnflattenArgs& args) {
    // Bytes of any other size are not this value: the host is told so, rather than
    // hearing of success with no value made.
    if (args.buf_sizeLu != kArbStringSize || !args.flat_dataPV) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // A project file may hold any 64 bytes: only the text up to the first 0 is taken, so
    // that the value is always terminated.
    const auto* flat = static_cast<const char*>(args.flat_dataPV);
    const ArbStringStored record = record_of(std::string_view(flat, length_of(flat)));
    PF_Handle fresh = nullptr;
    if (PF_Err err = write_stored<TextForm>(&handles, &fresh, record, nullptr, 0)) return err;
    if (args.arbPH) {
        *args.arbPH = fresh;
    } else {
        handles.host_dispose_handle(fresh);
    }
    return PF_Err_NONE;
}

PF_Err flatten(const PF_HandleSuite1& handles, PF_ArbFlattenArgs& args) {
    if (args.buf_sizeLu != kArbStringSize || !args.flat_dataPV) return PF_Err_NONE;
    ArbLock value(&handles, args.arbH);
    if (value.locked()) {
        const ArbStringStored record = record_of(text_of(value));
        std::memcpy(args.flat_dataPV, &record, sizeof record);
    }
    return PF_Err_NONE;
}

PF_Err copy(PF_InData* in_data, PF_OutData* out_data, const PF_HandleSuite1& handles, PF_ArbCopyArgs& args) {
    if (!args.dst_arbPH) return PF_Err_NONE;
    // The copy is made aside and put in place only once complete; what the destination
    // held before is then disposed of, unless it is the source itself.
    PF_Handle fresh = nullptr;
    if (PF_Err err = CreateDefaultArbString(in_data, out_data, &fresh)) return err;
    if (PF_Err err = StringArb_Copy(&handles, args.src_arbH, &fresh)) {
        handles.host_dispose_handle(fresh);
        return err;
    }
    PF_Handle old = *args.dst_arbPH;
    *args.dst_arbPH = fresh;
    if (old && old != args.src_arbH) handles.host_dispose_handle(old);
    return PF_Err_NONE;
}

}  // namespace

std::string arb_string_print(std::string_view text) {
    text = text.substr(0, std::min<size_t>(text.find('\0'), kArbStringMaxLength));
    std::string buffer(kArbStringPrintSize, '\0');
    print_into(buffer.data(), kArbStringPrintSize, text);
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::string arb_string_scan(std::string_view form) {
    size_t i = 0;
    const size_t n = form.size();
    while (i < n && is_space(form[i])) ++i;
    if (form.substr(i, kKeyword.size()) != kKeyword) return "";
    i += kKeyword.size();
    while (i < n && is_space(form[i])) ++i;
    if (i >= n || form[i] != '"') return "";
    ++i;
    std::string text;
    while (i < n && text.size() < kArbStringMaxLength) {
        char c = form[i++];
        // A 0 ends the text: the value cannot hold one inside its text.
        if (c == '"' || c == '\0') break;
        if (c == '\\' && i < n) {
            const char e = form[i++];
            c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            if (c == '\0') break;
        }
        text.push_back(c);
    }
    return text;
}

PF_Err CreateDefaultArbString(PF_InData* in_data, PF_OutData* /*out_data*/, PF_Handle* handle) {
    if (!in_data || !handle) return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    const PF_HandleSuite1* handle_suite = suites.HandleSuite1();
    PF_Handle fresh = handle_suite->host_new_handle(kArbStringSize);
    if (!fresh) return PF_Err_OUT_OF_MEMORY;
    void* bytes = in_data->utils && in_data->utils->host_lock_handle ? in_data->utils->host_lock_handle(fresh)
                                                                      : nullptr;
    if (!bytes || handle_suite->host_get_handle_size(fresh) < kArbStringSize) {
        // Never handed out, so nobody else would give it back.
        if (bytes) handle_suite->host_unlock_handle(fresh);
        handle_suite->host_dispose_handle(fresh);
        return PF_Err_OUT_OF_MEMORY;
    }
    std::memset(bytes, 0, kArbStringSize);
    *handle = fresh;
    handle_suite->host_unlock_handle(fresh);
    return PF_Err_NONE;
}

PF_Err StringArb_Copy(const PF_HandleSuite1* suite, PF_Handle source, PF_Handle* destination) {
    if (!source) return PF_Err_NONE;
    if (!suite) return PF_Err_BAD_CALLBACK_PARAM;
    ArbLock from(suite, source);
    if (!from.locked()) return PF_Err_OUT_OF_MEMORY;
    if (!destination || !*destination) return PF_Err_NONE;
    ArbLock to(suite, *destination);
    if (!to.locked() || to.size() < kArbStringSize) return PF_Err_OUT_OF_MEMORY;
    store_text(to, text_of(from));
    return PF_Err_NONE;
}

PF_Err StringArb_Handler(PF_InData* in_data, PF_OutData* out_data, PF_ArbParamsExtra* extra) {
    if (!extra) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PF_HandleSuite1 handles = handles_of(in_data);
    if (!has_handle_callbacks(handles)) return PF_Err_INVALID_CALLBACK;
    switch (extra->which_function) {
        case PF_Arbitrary_NEW_FUNC:
            if (!refcon_matches(extra->u.new_func_params.refcon)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
            return CreateDefaultArbString(in_data, out_data, extra->u.new_func_params.arbPH);
        case PF_Arbitrary_DISPOSE_FUNC:
            if (!refcon_matches(extra->u.dispose_func_params.refcon)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
            if (extra->u.dispose_func_params.arbH) handles.host_dispose_handle(extra->u.dispose_func_params.arbH);
            return PF_Err_NONE;
        case PF_Arbitrary_COPY_FUNC:
            if (!refcon_matches(extra->u.copy_func_params.refcon)) return PF_Err_NONE;
            return copy(in_data, out_data, handles, extra->u.copy_func_params);
        case PF_Arbitrary_FLAT_SIZE_FUNC:
            if (!extra->u.flat_size_func_params.flat_data_sizePLu) return PF_Err_INTERNAL_STRUCT_DAMAGED;
            *extra->u.flat_size_func_params.flat_data_sizePLu = kArbStringSize;
            return PF_Err_NONE;
        case PF_Arbitrary_FLATTEN_FUNC: return flatten(handles, extra->u.flatten_func_params);
        case PF_Arbitrary_UNFLATTEN_FUNC: return unflatten(handles, extra->u.unflatten_func_params);
        case PF_Arbitrary_PRINT_SIZE_FUNC:
            if (!refcon_matches(extra->u.print_size_func_params.refcon)) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
            if (extra->u.print_size_func_params.print_sizePLu)
                *extra->u.print_size_func_params.print_sizePLu = kArbStringPrintSize;
            return PF_Err_NONE;
        case PF_Arbitrary_PRINT_FUNC:
            if (!refcon_matches(extra->u.print_func_params.refcon)) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
            return print(handles, extra->u.print_func_params);
        case PF_Arbitrary_SCAN_FUNC:
            if (!refcon_matches(extra->u.scan_func_params.refcon)) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
            return scan(in_data, out_data, handles, extra->u.scan_func_params);
        // The text cannot vary over time, and the host compares it by its flattened bytes.
        default: return PF_Err_NONE;
    }
}
