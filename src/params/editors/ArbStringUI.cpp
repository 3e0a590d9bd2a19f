/*
 * Shows and edits a short text parameter held in a host handle. The drawing side reads the stored
 * bytes through text_of_value and paints them on the panel background with a DrawbotSession. The
 * editing side builds a prompt script from the label and the current text, escaping both with
 * EscapeForScript so they sit inside quoted script strings. It runs the script through the host's
 * script engine and writes the answer back into the same handle, flagging the parameter as
 * changed.
 */
#include "ArbStringUI.hpp"

#include <algorithm>
#include <cstring>

#include "ArbString.hpp"
#include "DrawbotSession.hpp"
#include "host_app.h"
#include "host_memory.h"
#include "host_suite_handler.h"
#include "host_utility.h"

namespace {

// Shown in place of an empty value; it is drawn but never stored.
constexpr const char* kEmptyText = "(none)";
constexpr const char* kDefaultLabel = "Enter string";
// An answer equal to this text leaves the stored value unchanged.
constexpr const char* kCancelled = "null";

// The value's text: bytes up to the first 0, at most 63 and never past the block.
std::string text_of_value(PF_InData* in_data, PF_Handle value) {
    if (!value || !in_data->utils) return {};
    const auto* bytes = static_cast<const char*>(in_data->utils->host_lock_handle(value));
    if (!bytes) return {};
    // Without a size callback the limit is 0 and the text comes back empty, so nothing past the
    // block is read.
    const auto size = in_data->utils->host_get_handle_size ? in_data->utils->host_get_handle_size(value) : 0;
    const std::size_t limit = static_cast<std::size_t>(std::min<uint64_t>(size, kArbStringMaxLength));
    // Stops at the first zero byte, or at the limit when there is none, so an unterminated 80-byte
    // block yields its first 63 bytes.
    std::string text(bytes, static_cast<std::size_t>(std::find(bytes, bytes + limit, '\0') - bytes));
    in_data->utils->host_unlock_handle(value);
    return text;
}

}  // namespace

std::string EscapeForScript(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Read as unsigned, so bytes from 0x80 up compare and index kHex as 128..255 rather than
        // as negatives.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                // Control bytes and every byte from 0x7F up become four characters: byte 0xE9
                // gives \xE9 and byte 0x01 gives \x01.
                if (b < 0x20 || b >= 0x7F) {
                    out += "\\x";
                    out += kHex[b >> 4];
                    out += kHex[b & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string PromptScript(const char* label, std::string_view current) {
    // A null or empty label falls back to the default, giving the message Enter string (max 63
    // chars):.
    const std::string message =
        std::string(label && *label ? label : kDefaultLabel) + " (max " + std::to_string(kArbStringMaxLength) + " chars):";
    // With a null label and current text abc, the script reads prompt("Enter string (max 63
    // chars):", "abc");.
    return "prompt(\"" + EscapeForScript(message) + "\", \"" + EscapeForScript(current) + "\");";
}

PF_Err StringArb_DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_EventExtra* event,
                           int index) {
    // The custom-UI suite is acquired first, and a missing one is reported in the return message.
    DrawbotSession s(in_data, out_data, DrawbotSession::kCustomUIFirst | DrawbotSession::kCustomUIMessage);
    PF_Err err = s.open(event);
    // Used only if painting goes ahead, which needs the session and the colour query to succeed.
    DRAWBOT_ColorRGBA background{0, 0, 0, 1};
    if (!err) {
        AEFX_SuiteScoper<PF_AppSuite6> app(in_data, kPFAppSuite, kPFAppSuiteVersion6, out_data);
        PF_App_Color bg{};
        err = app->PF_AppGetBgColor(&bg);
        // Host colour channels are 16-bit, so 65535 maps to 1.0; alpha is always opaque.
        background = {bg.red / 65535.0f, bg.green / 65535.0f, bg.blue / 65535.0f, 1.0f};
    }
    DRAWBOT_RectF32 rect{0, 0, 0, 0};
    // Only the control area gets the frame's rectangle; any other area paints and draws into an
    // empty rectangle at the origin.
    if (event->effect_win.area == PF_EA_CONTROL) {
        const PF_LRect& f = event->effect_win.current_frame;
        rect = {static_cast<float>(f.left), static_cast<float>(f.top), static_cast<float>(f.right - f.left),
                static_cast<float>(f.bottom - f.top + 1)};
    }
    if (!err) err = s.surface()->PaintRect(s.surface_ref(), &background, &rect);
    if (!err) {
        std::string text = text_of_value(in_data, params[index]->u.arb_d.value);
        if (text.empty()) text = kEmptyText;
        DRAWBOT_UTF16Char units[kArbStringSize];
        std::size_t n = 0;
        // Stored bytes are never decoded: each becomes one unit.
        for (; n < text.size() && n < kArbStringMaxLength; ++n) units[n] = static_cast<unsigned char>(text[n]);
        // n never passes kArbStringMaxLength here, so the terminator is written at that index at
        // most.
        units[n] = 0;
        float size = 0.0f;
        DrawbotObject font = s.new_default_font(&size);
        DrawbotObject brush = s.new_brush({0.9f, 0.9f, 0.9f, 1.0f});
        // The baseline sits one font size plus 2 pixels below the rectangle's top, 4 pixels in
        // from its left edge.
        const DRAWBOT_PointF32 origin{rect.left + 4.0f, rect.top + 2.0f + size};
        // A font or brush the host refused skips the text without setting an error.
        if (font && brush)
            err = s.surface()->DrawString(s.surface_ref(), brush.get(), font.get(), units, &origin,
                                          kDRAWBOT_TextAlignment_Left, kDRAWBOT_TextTruncation_None, 0.0f);
    }
    // The event is marked handled even when a step failed; the error is still returned.
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return err;
}

PF_Err StringArb_OpenPrompt(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef** params, int index,
                            const char* label) {
    PF_ParamDef* def = params[index];
    // The stored text becomes the prompt's default answer.
    const std::string script = PromptScript(label, text_of_value(in_data, def->u.arb_d.value));

    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEGP_MemHandle result = nullptr, error = nullptr;
    // The result and error handles, when set, are freed below on every path.
    PF_Err err = suites.UtilitySuite13()->AEGP_ExecuteScript(0, script.c_str(), 1, &result, &error);
    const AEGP_MemorySuite1* memory = suites.MemorySuite1();
    if (!err && result) {
        AEGP_MemSize size = 0;
        void* bytes = nullptr;
        err = memory->AEGP_GetMemHandleSize(result, &size);
        if (!err) err = memory->AEGP_LockMemHandle(result, &bytes);
        if (!err && bytes) {
            const auto* text = static_cast<const char*>(bytes);
            // The answer ends at its first zero byte or at the handle's size, whichever comes
            // first.
            const std::string answer(text, static_cast<std::size_t>(std::find(text, text + size, '\0') - text));
            if (answer != kCancelled && def->u.arb_d.value && in_data->utils) {
                auto* value = static_cast<char*>(in_data->utils->host_lock_handle(def->u.arb_d.value));
                // A block shorter than the stored form (never made by this effect) is not written.
                if (value && in_data->utils->host_get_handle_size(def->u.arb_d.value) < kArbStringSize) {
                    in_data->utils->host_unlock_handle(def->u.arb_d.value);
                    value = nullptr;
                }
                if (value) {
                    // Zeroing the whole stored form first leaves no bytes of the old text behind a
                    // shorter answer.
                    std::memset(value, 0, kArbStringSize);
                    std::memcpy(value, answer.data(), std::min<std::size_t>(answer.size(), kArbStringMaxLength));
                    in_data->utils->host_unlock_handle(def->u.arb_d.value);
                    // Flags the parameter so the host takes the new value.
                    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
                } else {
                    // A handle that could not be locked, or was too short, is reported as out of
                    // memory.
                    err = PF_Err_OUT_OF_MEMORY;
                }
            }
            memory->AEGP_UnlockMemHandle(result);
        }
    }
    if (result) {
        // A failed free is reported only when no earlier error is.
        const A_Err freed = memory->AEGP_FreeMemHandle(result);
        if (!err) err = freed;
    }
    if (error) {
        const A_Err freed = memory->AEGP_FreeMemHandle(error);
        if (!err) err = freed;
    }
    return err;
}
