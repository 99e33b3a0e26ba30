/*
 * Writes a list as a minimal xlsx file: a zip with fixed package parts and one worksheet streamed
 * row by row. ZipWriter compresses each member with raw deflate as its bytes arrive. It puts the
 * CRC and sizes in a data descriptor after the member and writes the central directory in finish.
 * writeXlsxWorkbook first checks the row and column limits, then writes column widths, a title row
 * and data rows. A cell becomes a number only when its text reads back exactly; otherwise it is an
 * inline string. The XML goes to the zip about every 1 MiB.
 */
#include "lists/xlsx_export.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "book/file_error_reason.h"
#include "book/open_file.h"
#include "text/clock.h"
#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo::lists {
namespace {

// Excel keeps at most this many characters in a cell.
constexpr std::size_t kMaxCellChars = 32767;
// The sheet's XML is handed to the compressor in blocks of about this size.
constexpr std::size_t kBlockBytes = 1 << 20;
// Fast compression: the sheet is large and regular, so the fastest level still shrinks it
// about tenfold, at a fraction of the default level's time.
constexpr int kCompressionLevel = 1;

// A null pointer means the caller wants no reason.
void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// A cell's text as UTF-8, cut to what a cell holds. The limit counts UTF-16 units, so a
// character outside the basic plane counts twice and is never split; `cut` counts the cells
// that lost text.
std::string cellUtf8(std::string_view gbk, std::size_t* cut) {
    // UTF-16 units are counted from UTF-8 lead bytes. Continuation bytes (10xxxxxx) are skipped, a
    // four-byte lead (11110xxx) counts 2, and any other lead counts 1.
    std::string utf8 = gbkToUtf8(gbk);
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;
        units += (c & 0xF8) == 0xF0 ? 2 : 1;
        if (units > kMaxCellChars) {
            // i sits on a lead byte, so the cut never splits a character. Example: 32766 one-unit
            // characters followed by a four-byte character reach 32768 units at that character, so
            // the text is cut to the first 32766.
            utf8.resize(i);
            if (cut != nullptr) ++*cut;
            break;
        }
    }
    return utf8;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Text for an XML element: markup characters escaped; control characters, which XML cannot
// hold, and anything that reads like Excel's own escape ("_x0041_") written as that escape.
void appendEscaped(std::string& out, std::string_view utf8) {
    // Quotes are not escaped because the text only ever goes into element content, never into
    // attributes.
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            default:
                break;
        }
        const auto u = static_cast<unsigned char>(c);
        // Control characters other than tab, LF and CR become _x00HH_; byte 0x01, for example,
        // becomes "_x0001_". Bytes of 0x80 and up are compared unsigned, so UTF-8 sequences pass
        // through untouched.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += "_x00";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
            out += '_';
            continue;
        }
        // Excel would read a literal "_xHHHH_" as an escape, so its underscore is written as
        // _x005F_. "_x0041_" is written as "_x005F_x0041_" and reads back unchanged. i + 6 < size
        // requires all seven characters to be present.
        if (c == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && isHexDigit(utf8[i + 2]) &&
            isHexDigit(utf8[i + 3]) && isHexDigit(utf8[i + 4]) && isHexDigit(utf8[i + 5]) &&
            utf8[i + 6] == '_') {
            out += "_x005F_";
            continue;
        }
        out += c;
    }
}

// Without xml:space="preserve", leading or trailing whitespace in a cell may be dropped by the
// reader.
bool needsSpacePreserved(std::string_view utf8) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !utf8.empty() && (isSpace(utf8.front()) || isSpace(utf8.back()));
}

// "A", "B", ... "Z", "AA", ... for a 0-based column.
std::string columnName(int column) {
    std::string name;
    // Bijective base 26, one more than the 0-based column. Column 25 gives n=26, so 'Z', then n=0,
    // giving "Z". Column 27 gives n=28, so 'B', then n=1, so 'A', giving "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

void appendNumber(std::string& out, long long n) {
    // 24 characters hold any decimal long long, which needs at most 20 characters with its sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

// The little-endian fields of the zip format.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip file written front to back: each member is compressed as its bytes arrive and its
// sizes follow it in a data descriptor; the central directory closes the file.
class ZipWriter {
  public:
    ZipWriter(const std::filesystem::path& path, const LocalDateTime& now)
        : file_(openFile(path, "wb")) {
        // The DOS time packs hour, minute and half the seconds into 16 bits; 14:30:59 gives
        // (14<<11)|(30<<5)|29. DOS dates count years from 1980, so earlier clock years are clamped
        // to 1980.
        dosTime_ = static_cast<unsigned>((now.hour << 11) | (now.minute << 5) | (now.second / 2));
        dosDate_ = static_cast<unsigned>(((std::max(now.year, 1980) - 1980) << 9) |
                                         (now.month << 5) | now.day);
    }
    ~ZipWriter() {
        if (stream_) deflateEnd(stream_.get());
        if (file_ != nullptr) std::fclose(file_);
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // False once the file failed to open or any write, deflate or close failed.
    bool ok() const { return file_ != nullptr && !failed_; }

    // Flag bit 3 lets the local header carry a zero CRC and zero sizes, which are known only after
    // compression. The real values follow in the descriptor that endMember writes. offset keeps
    // the header's position for the central directory.
    void beginMember(std::string_view name) {
        Member member;
        member.name = std::string(name);
        member.offset = written_;
        std::string header;
        put32(header, 0x04034b50);
        put16(header, 20);      // version needed: deflate
        put16(header, 0x0008);  // sizes in the data descriptor
        put16(header, 8);       // deflate
        put16(header, dosTime_);
        put16(header, dosDate_);
        put32(header, 0);  // crc, sizes: in the descriptor
        put32(header, 0);
        put32(header, 0);
        put16(header, static_cast<unsigned>(name.size()));
        put16(header, 0);
        header += name;
        writeRaw(header);
        members_.push_back(std::move(member));
        // Each member gets a fresh deflate stream. Negative window bits give raw deflate with no
        // zlib wrapper, which the zip format needs. If setup fails the member has no stream, so
        // add and endMember do nothing and finish returns false.
        stream_ = std::make_unique<z_stream>();
        if (deflateInit2(stream_.get(), kCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            stream_.reset();
            failed_ = true;
        }
    }

    void add(std::string_view bytes) {
        if (!stream_ || bytes.empty()) return;
        Member& member = members_.back();
        // The CRC and the uncompressed size cover the input before compression; empty input
        // changes neither.
        member.crc =
            crc32_z(member.crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
        member.size += bytes.size();
        compress(bytes, Z_NO_FLUSH);
    }

    void endMember() {
        if (!stream_) return;
        // Z_FINISH drains whatever the compressor still holds before the descriptor is written.
        compress({}, Z_FINISH);
        deflateEnd(stream_.get());
        stream_.reset();
        Member& member = members_.back();
        std::string descriptor;
        put32(descriptor, 0x08074b50);
        // The sizes are cut to 32 bits here; finish checks the full 64-bit values and reports any
        // that do not fit.
        put32(descriptor, static_cast<std::uint32_t>(member.crc));
        put32(descriptor, static_cast<std::uint32_t>(member.compressedSize));
        put32(descriptor, static_cast<std::uint32_t>(member.size));
        writeRaw(descriptor);
    }

    // Writes the central directory; false when anything failed or outgrew the zip format's
    // 32-bit sizes.
    bool finish() {
        // The central directory begins right after the last member's descriptor.
        const std::uint64_t directoryOffset = written_;
        std::string directory;
        for (const Member& m : members_) {
            // A member larger than 4 GiB in either size, or starting past 4 GiB, marks the file
            // too big. The truncated fields are still written, but finish returns false.
            if (m.size > 0xFFFFFFFFu || m.compressedSize > 0xFFFFFFFFu || m.offset > 0xFFFFFFFFu)
                failed_ = tooBig_ = true;
            put32(directory, 0x02014b50);
            put16(directory, 20);  // made by
            put16(directory, 20);  // needed
            put16(directory, 0x0008);
            put16(directory, 8);
            put16(directory, dosTime_);
            put16(directory, dosDate_);
            put32(directory, static_cast<std::uint32_t>(m.crc));
            put32(directory, static_cast<std::uint32_t>(m.compressedSize));
            put32(directory, static_cast<std::uint32_t>(m.size));
            put16(directory, static_cast<unsigned>(m.name.size()));
            put16(directory, 0);  // extra
            put16(directory, 0);  // comment
            put16(directory, 0);  // disk
            put16(directory, 0);  // internal attributes
            put32(directory, 0);  // external attributes
            put32(directory, static_cast<std::uint32_t>(m.offset));
            directory += m.name;
        }
        const std::size_t directorySize = directory.size();
        put32(directory, 0x06054b50);
        put16(directory, 0);
        put16(directory, 0);
        // The entry counts are 16-bit fields; writeXlsxWorkbook writes six members.
        put16(directory, static_cast<unsigned>(members_.size()));
        put16(directory, static_cast<unsigned>(members_.size()));
        put32(directory, static_cast<std::uint32_t>(directorySize));
        put32(directory, static_cast<std::uint32_t>(directoryOffset));
        put16(directory, 0);
        writeRaw(directory);
        // The end record's own position must also stay within the format's 32-bit range.
        if (written_ > 0xFFFFFFFFu) failed_ = tooBig_ = true;
        if (file_ != nullptr) {
            // fclose flushes buffered data, so a full disk may show up only here. Its errno is
            // kept only when no earlier failure already gave the reason.
            if (std::fclose(file_) != 0 && !failed_) {
                failed_ = true;
                systemError_ = errno;
            }
            file_ = nullptr;
        }
        return !failed_;
    }

    // Why it failed: the sizes outgrew the format, or the system's error (0: neither known).
    bool tooBig() const { return tooBig_; }
    int systemError() const { return systemError_; }

  private:
    struct Member {
        std::string name;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        // Starts at zlib's initial CRC value and is updated with each add.
        uLong crc = crc32_z(0, nullptr, 0);
    };

    void writeRaw(std::string_view bytes) {
        // After the first failure nothing more reaches the file.
        if (file_ == nullptr || failed_) return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            failed_ = true;
            systemError_ = errno;
        }
        written_ += bytes.size();
    }

    void compress(std::string_view bytes, int flush) {
        z_stream& z = *stream_;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        // The loop runs while deflate fills the whole 64 KiB buffer, and with Z_FINISH also while
        // input remains. Every chunk is written out and added to compressedSize.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out_);
            z.avail_out = sizeof out_;
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                failed_ = true;
                return;
            }
            const std::size_t produced = sizeof out_ - z.avail_out;
            members_.back().compressedSize += produced;
            writeRaw(std::string_view(out_, produced));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }

    std::FILE* file_;
    bool failed_ = false;
    bool tooBig_ = false;
    int systemError_ = 0;
    std::uint64_t written_ = 0;
    unsigned dosTime_ = 0;
    unsigned dosDate_ = 0;
    std::vector<Member> members_;
    std::unique_ptr<z_stream> stream_;
    char out_[1 << 16];
};

// Every XML member begins with this declaration, sent through its own add call.
constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

void addMember(ZipWriter& zip, std::string_view name, std::string_view text) {
    zip.beginMember(name);
    zip.add(kXmlDeclaration);
    zip.add(text);
    zip.endMember();
}

// The part names in the content-type Overrides must match the member names written here and the
// sheet member in writeXlsxWorkbook. The workbook's r:id rId1 must match the worksheet
// relationship in workbook.xml.rels.
void addPackageParts(ZipWriter& zip) {
    addMember(zip, "[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
              "</Types>");
    addMember(zip, "_rels/.rels",
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
              "</Relationships>");
    addMember(zip, "xl/workbook.xml",
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<bookViews><workbookView/></bookViews>"
              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "</workbook>");
    addMember(zip, "xl/_rels/workbook.xml.rels",
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
              "</Relationships>");
    addMember(zip, "xl/styles.xml",
              "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
              "</borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
              "borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
              "xfId=\"0\"/></cellXfs>"
              "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
              "</cellStyles>"
              "</styleSheet>");
}

// Text goes into inline strings, so the package needs no shared-strings part, and the content
// types list none.
void appendTextCell(std::string& xml, std::string_view ref, long long row, std::string_view gbk,
                    std::size_t* cut = nullptr) {
    const std::string utf8 = cellUtf8(gbk, cut);
    xml += "<c r=\"";
    xml += ref;
    appendNumber(xml, row);
    xml += needsSpacePreserved(utf8) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                     : "\" t=\"inlineStr\"><is><t>";
    appendEscaped(xml, utf8);
    xml += "</t></is></c>";
}

void appendNumberCell(std::string& xml, std::string_view ref, long long row,
                      std::string_view text) {
    xml += "<c r=\"";
    xml += ref;
    appendNumber(xml, row);
    xml += "\"><v>";
    xml += text;  // the number's own plain form, which reads back as the same value
    xml += "</v></c>";
}

}  // namespace

bool isPlainNumberCell(std::string_view text, double& value) {
    // The first character must be '-' or a digit, so ".5" and "+5" stay text.
    if (text.empty() || text.size() > 24) return false;
    // Only digits, a sign, a point and an exponent can make up the plain form of a number: any
    // other text is refused before it is read.
    if (!(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e')) return false;
    // An out-of-range text such as "1e999" fails here with an error code, and infinities are
    // refused below.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || !std::isfinite(value)) return false;
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    // A number is accepted only if its 13-significant-digit general form is byte for byte the same
    // text. "12.5" becomes a number. "007" writes back as "7" and "1.50" as "1.5", so both stay
    // text. A 14-digit "12345678901234" writes back as "1.234567890123e+13", so it stays text.
    return written.ec == std::errc() &&
           std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)) == text;
}

std::string workbookLimitsReason(const ListStore& list) {
    // The title row takes one sheet row, so at most kWorkbookMaxRows - 1 data rows fit, and the
    // message gives that lower figure.
    if (list.rowCount() + 1 > kWorkbookMaxRows)
        return "共" + std::to_string(list.rowCount()) + "行，超出了xlsx表格最多" +
               std::to_string(kWorkbookMaxRows - 1) +
               "行的上限；请分批导出，或存为文本表格（.xls）";
    if (list.columnCount() > kWorkbookMaxColumns)
        return "共" + std::to_string(list.columnCount()) + "列，超出了xlsx表格最多" +
               std::to_string(kWorkbookMaxColumns) + "列的上限";
    return {};
}

bool writeXlsxWorkbook(const ListStore& list, const std::filesystem::path& path, std::string* error,
                       std::size_t* cutCells) {
    return writeXlsxWorkbook(list, path, SystemClock(), error, cutCells);
}

bool writeXlsxWorkbook(const ListStore& list, const std::filesystem::path& path, const Clock& clock,
                       std::string* error, std::size_t* cutCells) {
    // The limits are checked before ZipWriter opens the path, so an oversized list creates no
    // file.
    if (std::string over = workbookLimitsReason(list); !over.empty()) {
        setError(error, std::move(over));
        return false;
    }
    std::size_t cut = 0;
    // One clock reading stamps every member's DOS time and date.
    ZipWriter zip(path, clock.now());
    if (!zip.ok()) {
        setError(error, "无法创建表格文件");
        return false;
    }
    addPackageParts(zip);

    const int columns = list.columnCount();
    std::vector<std::string> refs(static_cast<std::size_t>(columns));
    // Column letters are built once and reused for every cell of the column.
    for (int c = 0; c < columns; ++c) refs[c] = columnName(c);

    zip.beginMember("xl/worksheets/sheet1.xml");
    std::string xml;
    // A little room beyond the flush threshold, since a whole row is appended before the size is
    // checked.
    xml.reserve(kBlockBytes + (1 << 16));
    xml += kXmlDeclaration;
    xml +=
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    // The range runs from A1 to the last column and the last data row; 3 columns and 10 rows give
    // "A1:C11".
    if (columns > 0) {
        xml += "<dimension ref=\"A1:";
        xml += refs[columns - 1];
        appendNumber(xml, list.rowCount() + 1);
        xml += "\"/>";
    }
    xml += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>";
    xml += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    bool anyWidth = false;
    for (int c = 0; c < columns; ++c) {
        const int width = list.columnWidth(c);
        // A column with a non-positive width gets no col entry and keeps the default width.
        if (width <= 0) continue;
        if (!anyWidth) xml += "<cols>";
        anyWidth = true;
        // The stored width holds the cell padding, as Excel itself writes it.
        const double characters = width / 7.0;
        // For width 120: 120/7 ≈ 17.142857, ×7 + 0.5 gives 120, +5 gives 125, /7×256 ≈ 4571.43,
        // truncated to 4571, and /256 = 17.85546875. Widths below 7 take the other branch: width 5
        // gives 9, then 329, then 1.28515625. Rounding to 1/256 keeps to_chars output short and
        // exact.
        const double stored =
            characters < 1
                ? static_cast<int>(static_cast<int>(characters * 12 + 0.5) / 7.0 * 256.0) / 256.0
                : static_cast<int>((static_cast<int>(characters * 7 + 0.5) + 5) / 7.0 * 256.0) /
                      256.0;
        char buffer[32];
        const auto w = std::to_chars(buffer, buffer + sizeof buffer, stored);
        xml += "<col min=\"";
        appendNumber(xml, c + 1);
        xml += "\" max=\"";
        appendNumber(xml, c + 1);
        xml += "\" width=\"";
        xml.append(buffer, w.ptr);
        xml += "\" customWidth=\"1\"/>";
    }
    if (anyWidth) xml += "</cols>";
    xml += "<sheetData>";

    xml += "<row r=\"1\">";
    for (int c = 0; c < columns; ++c) {
        const Text title = list.columnTitle(c);
        // A column with an empty title gets no cell in row 1.
        if (!title.empty()) appendTextCell(xml, refs[c], 1, title);
    }
    xml += "</row>";
    // Rows stop once the zip has failed, and finish then reports the failure.
    for (int r = 0; r < list.rowCount() && zip.ok(); ++r) {
        const long long sheetRow = r + 2;
        xml += "<row r=\"";
        appendNumber(xml, sheetRow);
        xml += "\">";
        for (int c = 0; c < columns; ++c) {
            const std::string_view text = list.cell(r, c);
            // Empty cells are left out of the row entirely.
            if (text.empty()) continue;
            double value = 0;
            if (isPlainNumberCell(text, value))
                appendNumberCell(xml, refs[c], sheetRow, text);
            else
                appendTextCell(xml, refs[c], sheetRow, text, &cut);
        }
        xml += "</row>";
        // The XML is flushed at about 1 MiB, so memory stays near one block whatever the list's
        // size.
        if (xml.size() >= kBlockBytes) {
            zip.add(xml);
            xml.clear();
        }
    }
    xml += "</sheetData>";
    xml +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/>";
    xml += "</worksheet>";
    zip.add(xml);
    zip.endMember();
    // The reason is chosen in this order: sizes beyond 4 GiB, then the system's errno text, then a
    // general message, which covers deflate failures.
    if (!zip.finish()) {
        if (zip.tooBig())
            setError(error,
                     "表格文件超过4GB，超出了xlsx格式的上限；请分批导出，或存为文本表格（.xls）");
        else if (zip.systemError() != 0)
            setError(error, fileErrorReason(zip.systemError()));
        else
            setError(error, "写入表格文件出错");
        return false;
    }
    // cutCells is written only on success; on failure it keeps the caller's value.
    if (cutCells != nullptr) *cutCells = cut;
    return true;
}

}  // namespace korvalo::lists
