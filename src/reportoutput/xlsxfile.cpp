#include "reportoutput/xlsxfile.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>
#include <xlsxwriter.h>

namespace xlsx {

namespace {

// Captions of columns that hold codes and numbers of things, not quantities:
// 券號, 票號, 帳單號, 起號, 店別, 券別, 客戶別, 發行批次, 券類, 工作站...
bool NamesACode(QStringView caption)
{
    static const char16_t *const marks[] = {u"號", u"別", u"批", u"類", u"代碼", u"工作站", u"電話", u"統編"};
    for (const char16_t *m : marks)
        if (caption.contains(QStringView(m)))
            return true;
    return false;
}

// A cell's number format as a small code, so that the writer can keep one
// workbook format per code in an array: 0 is the general format; numbers
// take 1 + (separators | percent << 1 | decimals << 2); the three date
// formats follow them.
constexpr int MaxDecimals = 15;   // more digits than that stay text anyway
constexpr int FirstDateFormat = 1 + (3 | MaxDecimals << 2) + 1;
enum : uint8_t { DateFormat = FirstDateFormat, DateMinutesFormat, DateSecondsFormat, FormatCount };

uint8_t NumberFormatCode(bool separators, int decimals, bool percent)
{
    if (!separators && decimals == 0 && !percent)
        return 0;   // a plain whole number: the general format shows it as printed
    return uint8_t(1 + (int(separators) | int(percent) << 1 | decimals << 2));
}

// "0", "0.0", "0.00"... for the decimals shown; with separators "#,##0...".
QString FormatText(uint8_t code)
{
    switch (code) {
    case 0: return {};
    case DateFormat: return QStringLiteral("yyyy/mm/dd");
    case DateMinutesFormat: return QStringLiteral("yyyy/mm/dd hh:mm");
    case DateSecondsFormat: return QStringLiteral("yyyy/mm/dd hh:mm:ss");
    default: break;
    }
    const int bits = code - 1, decimals = bits >> 2;
    QString f = bits & 1 ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        f += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    if (bits & 2)
        f += QLatin1Char('%');
    return f;
}

// A cell as typed, before its format becomes text.
struct Typed {
    Cell::Kind kind = Cell::Text;
    double number = 0;
    uint8_t format = 0;
};

// Days since 1899-12-30, the spreadsheet's day count. Before March 1900 the
// count is off by the spreadsheet's own leap-day error: such dates stay text.
bool DaySerial(int y, int m, int d, double &serial)
{
    const QDate date(y, m, d);
    if (!date.isValid() || date < QDate(1900, 3, 1))
        return false;
    serial = double(QDate(1899, 12, 30).daysTo(date));
    return true;
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A run of ASCII digits from i; its end. `value` gathers them (callers keep
// runs short enough for it).
qsizetype Digits(QStringView t, qsizetype i, uint64_t &value)
{
    for (; i < t.size() && IsDigit(t[i]); ++i)
        value = value * 10 + (t[i].unicode() - '0');
    return i;
}

constexpr double Pow10[MaxDecimals + 1] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool AsNumber(QStringView t, Typed &out)
{
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    const qsizetype wholeStart = i;
    uint64_t mantissa = 0;
    int wholeDigits = 0;
    qsizetype j = i;
    while (j < t.size() && IsDigit(t[j])) {
        // beyond 15 digits the mantissa is not needed: the cell becomes text below
        if (++wholeDigits <= 16)
            mantissa = mantissa * 10 + (t[j].unicode() - '0');
        ++j;
    }
    if (j == i)
        return false;
    bool separators = false;
    if (j < t.size() && t[j] == QLatin1Char(',')) {
        // groups of three after a first group of one to three digits
        if (j - i > 3)
            return false;
        while (j < t.size() && t[j] == QLatin1Char(',')) {
            uint64_t group = 0;
            const qsizetype k = Digits(t, j + 1, group);
            if (k - j - 1 != 3)
                return false;
            if ((wholeDigits += 3) <= 16)
                mantissa = mantissa * 1000 + group;
            j = k;
        }
        separators = true;
    }
    const qsizetype wholeEnd = j;
    int decimals = 0;
    if (j < t.size() && t[j] == QLatin1Char('.')) {
        qsizetype k = j + 1;
        for (; k < t.size() && IsDigit(t[k]); ++k)
            if (wholeDigits + ++decimals <= 16)
                mantissa = mantissa * 10 + (t[k].unicode() - '0');
        if (k == j + 1)
            return false;
        j = k;
    }
    const bool percent = j < t.size() && t[j] == QLatin1Char('%');
    if (percent)
        ++j;
    if (j != t.size())
        return false;
    // a leading zero makes it a code ("007", "0012"); "0" and "0.5" are numbers
    if (!separators && wholeEnd - wholeStart > 1 && t[wholeStart] == QLatin1Char('0')) {
        out = {Cell::Text, 0, 0};
        return true;
    }
    // beyond 15 digits a number loses its last digits: a long digit run is an identifier
    if (wholeDigits + decimals > 15) {
        out = {Cell::Text, 0, 0};
        return true;
    }
    // both under 2^53, so one division rounds the decimal exactly as reading it would
    double v = double(mantissa) / Pow10[decimals];
    if (percent)
        v /= 100;
    if (negative)
        v = -v;
    out = {Cell::Number, v, NumberFormatCode(separators, decimals, percent)};
    return true;
}

bool AsDate(QStringView t, Typed &out)
{
    // yyyy/m/d, then optionally " h:mm" or " h:mm:ss"
    auto part = [&t](qsizetype &i, int minLen, int maxLen, QChar sep, int &v) {
        if (sep != QChar() && (i >= t.size() || t[i++] != sep))
            return false;
        uint64_t value = 0;
        const qsizetype j = Digits(t, i, value);
        if (j - i < minLen || j - i > maxLen)
            return false;
        v = int(value);
        i = j;
        return true;
    };
    qsizetype i = 0;
    int y = 0, m = 0, d = 0;
    if (!part(i, 4, 4, QChar(), y) || !part(i, 1, 2, QLatin1Char('/'), m) || !part(i, 1, 2, QLatin1Char('/'), d))
        return false;
    double day = 0;
    const bool valid = DaySerial(y, m, d, day);
    if (i == t.size()) {
        out = {Cell::Number, day, DateFormat};
        return valid;
    }
    int h = 0, mi = 0, s = 0;
    if (!part(i, 1, 2, QLatin1Char(' '), h) || !part(i, 2, 2, QLatin1Char(':'), mi))
        return false;
    const bool seconds = i < t.size();
    if (seconds && !part(i, 2, 2, QLatin1Char(':'), s))
        return false;
    if (!valid || i != t.size() || h > 23 || mi > 59 || s > 59)
        return false;
    out = {Cell::Number, day + (h * 3600 + mi * 60 + s) / 86400.0, seconds ? DateSecondsFormat : DateMinutesFormat};
    return true;
}

// The rule of CellType, with the caption already reduced to whether it names a code.
Typed Classify(QStringView text, bool codeColumn)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return {text.isEmpty() ? Cell::Empty : Cell::Text, 0, 0};
    // most cells are names and captions: only a digit or a minus sign can begin a number or a date
    const QChar first = t.front();
    if (!(first == QLatin1Char('-') || IsDigit(first)) || codeColumn)
        return {};
    Typed typed;
    if (AsNumber(t, typed) || AsDate(t, typed))
        return typed;
    return {};
}

} // namespace

Cell CellType(QStringView text, QStringView caption)
{
    const Typed t = Classify(text, NamesACode(caption));
    return {t.kind, t.kind == Cell::Number ? t.number : 0, FormatText(t.format)};
}

bool IsCaptionRow(const QStringList &cells)
{
    // a cell without a digit is never a number nor a date, so the digit test covers both
    int filled = 0;
    for (const QString &t : cells) {
        if (QStringView(t).trimmed().isEmpty())
            continue;
        for (QChar ch : t)
            if (ch.isDigit())
                return false;
        ++filled;
    }
    return filled >= 2;
}
namespace {

// The sheet's column width, in characters, that shows a text: East Asian
// characters take two. Kept within what is still readable on screen.
double DisplayWidth(const QString &t)
{
    double w = 0;
    for (QChar c : t)
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return std::min(w + 1, 60.0);
}

// `text` as null-terminated UTF-8 in `buffer`, as QString::toUtf8 writes it
// (a lone surrogate becomes '?'), without a new allocation per cell.
const char *Utf8Into(QByteArray &buffer, QStringView text)
{
    buffer.resize(text.size() * 3 + 1);
    auto *out = reinterpret_cast<unsigned char *>(buffer.data());
    const char16_t *p = text.utf16(), *end = p + text.size();
    while (p < end) {
        const char32_t u = *p++;
        if (u < 0x80) {
            *out++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *out++ = static_cast<unsigned char>(0xc0 | u >> 6);
            *out++ = static_cast<unsigned char>(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *out++ = static_cast<unsigned char>(0xe0 | u >> 12);
            *out++ = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3f));
            *out++ = static_cast<unsigned char>(0x80 | (u & 0x3f));
        } else if (u < 0xdc00 && p < end && *p >= 0xdc00 && *p <= 0xdfff) {
            const char32_t v = 0x10000 + ((u - 0xd800) << 10) + (*p++ - 0xdc00);
            *out++ = static_cast<unsigned char>(0xf0 | v >> 18);
            *out++ = static_cast<unsigned char>(0x80 | (v >> 12 & 0x3f));
            *out++ = static_cast<unsigned char>(0x80 | (v >> 6 & 0x3f));
            *out++ = static_cast<unsigned char>(0x80 | (v & 0x3f));
        } else {
            *out++ = '?';
        }
    }
    *out = '\0';
    return buffer.constData();
}

// A new workbook in constant-memory mode; one not closed is freed without
// writing anything.
// A workbook's number formats, each made when a cell first needs it.
struct NumberFormats {
    lxw_workbook *wb;
    std::array<lxw_format *, FormatCount> made{};
    lxw_format *operator()(uint8_t code)
    {
        if (code == 0)
            return nullptr;
        lxw_format *&fmt = made[code];
        if (!fmt) {
            fmt = workbook_add_format(wb);
            format_set_num_format(fmt, FormatText(code).toUtf8().constData());
        }
        return fmt;
    }
};

struct Book {
    lxw_workbook *wb = nullptr;
    explicit Book(const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        // the temporary sheet data beside the file, not in a /tmp that may live in memory
        QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        options.use_zip64 = LXW_TRUE;
        wb = workbook_new_opt(file.constData(), &options);
    }
    ~Book()
    {
        if (wb)
            lxw_workbook_free(wb);
    }
    Book(const Book &) = delete;
    Book &operator=(const Book &) = delete;
    // Writes the file; the reason when it failed.
    QString Close()
    {
        const lxw_error err = workbook_close(std::exchange(wb, nullptr));
        return err == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(err));
    }
};

// The chart's sheet: the figures the chart draws as a small table (the
// categories down the first column, a column per series), and the native
// chart beside it, its series pointing at those cells. The figures come from
// the same rows as the table (ChartOf), so the two always agree.
lxw_error WriteChartSheet(lxw_workbook *wb, const ChartData &data, QByteArray &utf8)
{
    // the chart's ranges name the sheet: the name must outlive the call until the book is closed
    static const QByteArray sheetName = ChartSheet.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(wb, sheetName.constData());
    lxw_format *bold = workbook_add_format(wb);
    lxw_format *amount = workbook_add_format(wb);
    if (!sheet || !bold || !amount)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    format_set_bold(bold);
    format_set_num_format(amount, FormatText(NumberFormatCode(true, 0, false)).toUtf8().constData());
    const int nCats = int(data.categories.size()), nSeries = int(data.series.size());
    lxw_error err = worksheet_write_string(sheet, 0, 0, Utf8Into(utf8, data.categoryAxis), bold);
    double catWidth = DisplayWidth(data.categoryAxis);
    for (int k = 0; k < nSeries && err == LXW_NO_ERROR; ++k)
        err = worksheet_write_string(sheet, 0, lxw_col_t(k + 1), Utf8Into(utf8, data.series[size_t(k)].name), bold);
    for (int i = 0; i < nCats && err == LXW_NO_ERROR; ++i) {
        const QString &cat = data.categories[i];
        err = worksheet_write_string(sheet, lxw_row_t(i + 1), 0, Utf8Into(utf8, cat), nullptr);
        catWidth = std::max(catWidth, DisplayWidth(cat));
        for (int k = 0; k < nSeries && err == LXW_NO_ERROR; ++k)
            err = worksheet_write_number(sheet, lxw_row_t(i + 1), lxw_col_t(k + 1), data.series[size_t(k)].values[size_t(i)], amount);
    }
    if (err == LXW_NO_ERROR)
        err = worksheet_set_column(sheet, 0, 0, catWidth, nullptr);
    if (err == LXW_NO_ERROR && nSeries > 0)
        err = worksheet_set_column(sheet, 1, lxw_col_t(nSeries), 14, nullptr);
    if (err != LXW_NO_ERROR)
        return err;

    uint8_t type = LXW_CHART_COLUMN;
    switch (data.kind) {
    case ChartSpec::Kind::StackedBar: type = LXW_CHART_COLUMN_STACKED; break;
    case ChartSpec::Kind::Line: type = LXW_CHART_LINE; break;
    case ChartSpec::Kind::SortedBar:
    case ChartSpec::Kind::Histogram: type = LXW_CHART_COLUMN; break;
    }
    lxw_chart *chart = workbook_add_chart(wb, type);
    if (!chart)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    chart_title_set_name(chart, Utf8Into(utf8, data.title));
    chart_axis_set_name(chart->x_axis, Utf8Into(utf8, data.categoryAxis));
    chart_axis_set_name(chart->y_axis, Utf8Into(utf8, data.valueAxis));
    chart_legend_set_position(chart, nSeries > 1 ? LXW_CHART_LEGEND_BOTTOM : LXW_CHART_LEGEND_NONE);
    for (int k = 0; k < nSeries; ++k) {
        lxw_chart_series *series = chart_add_series(chart, nullptr, nullptr);
        if (!series)
            return LXW_ERROR_MEMORY_MALLOC_FAILED;
        chart_series_set_categories(series, sheetName.constData(), 1, 0, lxw_row_t(nCats), 0);
        chart_series_set_values(series, sheetName.constData(), 1, lxw_col_t(k + 1), lxw_row_t(nCats), lxw_col_t(k + 1));
        chart_series_set_name_range(series, sheetName.constData(), 0, lxw_col_t(k + 1));
    }
    // a histogram's bars touch: they divide one range of values
    if (data.kind == ChartSpec::Kind::Histogram)
        chart_set_series_gap(chart, 0);
    lxw_chart_options place{};
    place.x_offset = 10;
    place.x_scale = 2.0;
    place.y_scale = 1.6;
    return worksheet_insert_chart_opt(sheet, 0, lxw_col_t(nSeries + 2), chart, &place);
}

} // namespace

bool WriteWorkbook(const ReportRows &rows, const QString &path, QString &reason, bool &tooBig)
{
    tooBig = false;
    const int nRows = rows.RowCount(), nCols = rows.ColCount();
    if (nRows > MaxRows || nCols > MaxCols) {
        tooBig = true;
        reason = nRows > MaxRows
                     ? QStringLiteral("報表共 %1 列，超過 XLSX 工作表可存放的 %2 列").arg(nRows).arg(MaxRows)
                     : QStringLiteral("報表共 %1 欄，超過 XLSX 工作表可存放的 %2 欄").arg(nCols).arg(MaxCols);
        return false;
    }

    Book book(path);
    lxw_worksheet *sheet = book.wb ? workbook_add_worksheet(book.wb, "REPORT") : nullptr;
    if (!sheet) {
        reason = QStringLiteral("無法建立活頁簿");
        return false;
    }
    NumberFormats formatFor{book.wb};
    // each text goes to the library through one buffer, grown but never freed per cell
    QByteArray utf8;
    auto writeText = [&](int r, int c, QStringView text) {
        return worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), Utf8Into(utf8, text), nullptr);
    };

    // whether the caption above each column names a code; it changes only on a caption row
    std::vector<char> codeColumn(size_t(nCols), 0);
    std::vector<double> widths(size_t(nCols), 0);
    QStringList cells(nCols);
    lxw_error err = LXW_NO_ERROR;
    for (int r = 0; r < nRows && err == LXW_NO_ERROR; ++r) {
        bool lineOnly = true;   // a title or condition line: the first cell only, and it may run on
        for (int c = 0; c < nCols; ++c) {
            QString &text = cells[c];
            text = rows.Text(r, c);
            if (c > 0 && !text.isEmpty())
                lineOnly = false;
            // a cell the sheet cannot hold whole: no file rather than a cut one
            if (text.size() > MaxCellChars) {
                tooBig = true;
                reason = QStringLiteral("第 %1 列第 %2 欄有 %3 字元，超過 XLSX 儲存格可存放的 %4 字元")
                             .arg(r + 1).arg(c + 1).arg(text.size()).arg(MaxCellChars);
                return false;
            }
        }
        for (int c = 0; c < nCols && err == LXW_NO_ERROR; ++c) {
            const QString &text = cells[c];
            const Typed cell = Classify(text, codeColumn[size_t(c)]);
            if (cell.kind == Cell::Empty)
                continue;
            if (cell.kind == Cell::Number)
                err = worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.number, formatFor(cell.format));
            else if (text.contains(QLatin1Char('\r')))
                // a line break inside a sheet's cell is a bare LF; a CR would show as "_x000D_" in some readers
                err = writeText(r, c, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            else
                err = writeText(r, c, text);
            if (!lineOnly)
                widths[size_t(c)] = std::max(widths[size_t(c)], DisplayWidth(text));
        }
        if (IsCaptionRow(cells))
            for (int c = 0; c < nCols; ++c)
                codeColumn[size_t(c)] = NamesACode(cells[c]);
    }
    for (int c = 0; c < nCols && err == LXW_NO_ERROR; ++c)
        if (widths[size_t(c)] > LXW_DEF_COL_WIDTH)
            err = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr);
    if (const DataTable *charted = rows.Charted(); charted && err == LXW_NO_ERROR)
        if (const ChartData chart = ChartOf(*charted); !chart.Empty())
            err = WriteChartSheet(book.wb, chart, utf8);
    if (err != LXW_NO_ERROR) {
        reason = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    reason = book.Close();
    return reason.isEmpty();
}

bool WriteDataWorkbook(const DataTable &table, const QString &path, QString &reason, bool &tooBig)
{
    tooBig = false;
    const int nRows = table.RowCount() + 1, nCols = table.ColCount();
    if (nRows > MaxRows || nCols > MaxCols) {
        tooBig = true;
        reason = QStringLiteral("資料共 %1 列，超過 XLSX 工作表可存放的 %2 列").arg(nRows).arg(MaxRows);
        return false;
    }
    Book book(path);
    lxw_worksheet *sheet = book.wb ? workbook_add_worksheet(book.wb, DataSheet.toUtf8().constData()) : nullptr;
    if (!sheet) {
        reason = QStringLiteral("無法建立活頁簿");
        return false;
    }
    lxw_format *bold = workbook_add_format(book.wb);
    format_set_bold(bold);
    NumberFormats formatFor{book.wb};
    // an amount shows its thousands separators, whatever the report read
    const uint8_t amountFormat = NumberFormatCode(true, 0, false);
    QByteArray utf8;
    std::vector<double> widths(size_t(nCols), 0);
    lxw_error err = LXW_NO_ERROR;
    // the frozen row and the filter are settings of the sheet: set before the rows stream out
    worksheet_freeze_panes(sheet, 1, 0);
    if (nCols > 0)
        err = worksheet_autofilter(sheet, 0, 0, lxw_row_t(nRows - 1), lxw_col_t(nCols - 1));
    for (int c = 0; c < nCols && err == LXW_NO_ERROR; ++c) {
        const QString &name = table.Columns()[size_t(c)].name;
        err = worksheet_write_string(sheet, 0, lxw_col_t(c), Utf8Into(utf8, name), bold);
        // the filter's button takes room beside the name
        widths[size_t(c)] = DisplayWidth(name) + 2;
    }
    for (int r = 0; r + 1 < nRows && err == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < nCols && err == LXW_NO_ERROR; ++c) {
            const QString &text = table.Cell(r, c);
            if (text.isEmpty())
                continue;
            if (text.size() > MaxCellChars) {
                tooBig = true;
                reason = QStringLiteral("第 %1 列第 %2 欄有 %3 字元，超過 XLSX 儲存格可存放的 %4 字元")
                             .arg(r + 2).arg(c + 1).arg(text.size()).arg(MaxCellChars);
                return false;
            }
            const DataTable::Type type = table.Columns()[size_t(c)].type;
            Typed cell;
            if (type != DataTable::Type::Text)
                cell = Classify(text, false);
            // a number in a date column or a date in a number column keeps its text
            const bool isDate = cell.format >= FirstDateFormat;
            const bool fits = cell.kind == Cell::Number && (type == DataTable::Type::Date) == isDate;
            if (fits)
                err = worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.number,
                                             formatFor(type == DataTable::Type::Amount ? amountFormat : cell.format));
            else
                err = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), Utf8Into(utf8, text), nullptr);
            widths[size_t(c)] = std::max(widths[size_t(c)], fits && isDate ? 12.0 : DisplayWidth(text) + (fits ? 2 : 0));
        }
    }
    for (int c = 0; c < nCols && err == LXW_NO_ERROR; ++c)
        err = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr);

    lxw_worksheet *conditions = err == LXW_NO_ERROR ? workbook_add_worksheet(book.wb, CriteriaSheet.toUtf8().constData()) : nullptr;
    if (err == LXW_NO_ERROR && !conditions)
        err = LXW_ERROR_MEMORY_MALLOC_FAILED;
    double labelWidth = 10, valueWidth = 10;
    for (size_t i = 0; i < table.criteria.size() && err == LXW_NO_ERROR; ++i) {
        const auto &[label, value] = table.criteria[i];
        err = worksheet_write_string(conditions, lxw_row_t(i), 0, Utf8Into(utf8, label), bold);
        if (err == LXW_NO_ERROR)
            err = worksheet_write_string(conditions, lxw_row_t(i), 1, Utf8Into(utf8, value.left(MaxCellChars)), nullptr);
        labelWidth = std::max(labelWidth, DisplayWidth(label));
        valueWidth = std::max(valueWidth, DisplayWidth(value));
    }
    if (err == LXW_NO_ERROR)
        err = worksheet_set_column(conditions, 0, 0, labelWidth, nullptr);
    if (err == LXW_NO_ERROR)
        err = worksheet_set_column(conditions, 1, 1, valueWidth, nullptr);
    if (err == LXW_NO_ERROR)
        if (const ChartData chart = ChartOf(table); !chart.Empty())
            err = WriteChartSheet(book.wb, chart, utf8);
    if (err != LXW_NO_ERROR) {
        reason = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    reason = book.Close();
    return reason.isEmpty();
}

QString Incomplete(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("無法讀回 XLSX 檔: ") + f.errorString();
    const QByteArray head = f.read(4);
    // the zip's closing directory record lies in its last bytes
    f.seek(std::max<qint64>(0, f.size() - 1024));
    const QByteArray tail = f.readAll();
    if (head != QByteArray("PK\x03\x04", 4) || !tail.contains(QByteArray("PK\x05\x06", 4)))
        return QStringLiteral("XLSX 檔不完整 (%1 位元組)").arg(f.size());
    return {};
}

} // namespace xlsx
