/*
 * Turns an answer's cells into UTF-8 text, as grid lines or as JSON. AppendText copies runs of
 * printable ASCII in bulk and escapes the rest a code point at a time. AppendCell writes one cell
 * according to its kind. PrintAnswer builds each row in one reused string and writes it in one
 * call.
 */
#include "standin/print.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "standin/functions.h"
#include "standin/oper.h"
#include "toolkit/text.h"

namespace standin {

namespace {

// Each UTF-16 unit becomes one char, so a text passed here comes out as UTF-8 only if it is ASCII.
void AppendAscii(std::string& out, std::u16string_view ascii) { out.append(ascii.begin(), ascii.end()); }

// The error name is quoted and escaped through AppendText.
void AppendJsonError(std::string& out, int code) {
    out += "{\"error\":";
    AppendText(out, ErrorText(code), PrintForm::Json);
    out += "}";
}

}  // namespace

// In JSON a quote or backslash is not plain, so it reaches the switch and is escaped. The grid
// copies both as they are.
void AppendText(std::string& out, std::u16string_view text, PrintForm form) {
    const bool json = form == PrintForm::Json;
    if (json) out += '"';
    // Printable ASCII written as it is, a run at a time.
    auto plain = [json](char16_t u) { return u >= 0x20 && u < 0x7F && !(json && (u == '"' || u == '\\')); };
    for (size_t i = 0; i < text.size();) {
        if (plain(text[i])) {
            const size_t start = i, at = out.size();
            while (i < text.size() && plain(text[i])) ++i;
            out.resize(at + (i - start));
            for (size_t k = start; k < i; ++k) out[at + k - start] = static_cast<char>(text[k]);
            continue;
        }
        // Reads one code point at i and moves i past it, since the loop has no other step for
        // these units.
        const char32_t c = xll::NextCodePoint(text.data(), text.size(), i);
        char escape[8];
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"':
            case '\\':
                if (json) out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c >= 0xD800 && c < 0xE000) {  // a lone surrogate
                    if (json) {
                        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                        out += escape;
                    } else {
                        xll::AppendUtf8(out, 0xFFFD);
                    }
                } else if (c < 0x20 && json) {
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    xll::AppendUtf8(out, c);
                }
        }
    }
    if (json) out += '"';
}

void AppendCell(std::string& out, const CellView& v, PrintForm form) {
    const bool json = form == PrintForm::Json;
    switch (v.kind) {
        case Kind::Num:
            if (!json) {
                AppendAscii(out, FormatGeneral(v.num));
            } else if (!std::isfinite(v.num)) {
                AppendJsonError(out, xlerrNum);
            } else {
                char buf[32];
                const auto result = std::to_chars(buf, buf + sizeof buf, v.num);  // the shortest text that reads back
                out.append(buf, result.ptr);
            }
            break;
        case Kind::Text: AppendText(out, v.text, form); break;
        case Kind::Bool: out += v.b ? (json ? "true" : "TRUE") : (json ? "false" : "FALSE"); break;
        case Kind::Err:
            if (json) AppendJsonError(out, v.err);
            else AppendAscii(out, ErrorText(v.err));
            break;
        // An empty cell, or any other kind, is null in JSON and writes nothing in the grid, so its
        // field between tabs is empty.
        default:
            if (json) out += "null";
    }
}

void PrintAnswer(const Grid& g, PrintForm form, std::ostream& out) {
    const bool json = form == PrintForm::Json;
    std::string row;
    if (json) out << '[';
    for (int r = 0; r < g.rows() && out; ++r) {  // no row is made for a stream that failed
        row.clear();
        if (json) row += r ? ",[" : "[";
        for (int c = 0; c < g.cols(); ++c) {
            if (c) row += json ? ',' : '\t';
            AppendCell(row, g.at(r, c), form);
        }
        row += json ? "]" : "\n";
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    if (json) out << "]\n";
    out.flush();
}

}  // namespace standin
