#include "reportoutput/xlsxfile.h"
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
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

// "0", "0.0", "0.00"... for the decimals shown; with separators "#,##0...".
QString NumberFormat(bool separators, qsizetype decimals, bool percent)
{
    QString f = separators ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        f += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    if (percent)
        f += QLatin1Char('%');
    return f;
}

// Days since 1899-12-30, the spreadsheet's day count. Before March 1900 the
// count is off by the spreadsheet's own leap-day error: such dates stay text.
std::optional<double> DaySerial(int y, int m, int d)
{
    const QDate date(y, m, d);
    if (!date.isValid() || date < QDate(1900, 3, 1))
        return std::nullopt;
    return double(QDate(1899, 12, 30).daysTo(date));
}

// A run of ASCII digits from i; its end.
qsizetype Digits(QStringView t, qsizetype i)
{
    while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
        ++i;
    return i;
}

int Int(QStringView t) { return t.toInt(); }

std::optional<Cell> AsNumber(QStringView t)
{
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    const qsizetype wholeStart = i;
    qsizetype j = Digits(t, i);
    if (j == i)
        return std::nullopt;
    bool separators = false;
    if (j < t.size() && t[j] == QLatin1Char(',')) {
        // groups of three after a first group of one to three digits
        if (j - i > 3)
            return std::nullopt;
        while (j < t.size() && t[j] == QLatin1Char(',')) {
            const qsizetype k = Digits(t, j + 1);
            if (k - j - 1 != 3)
                return std::nullopt;
            j = k;
        }
        separators = true;
    }
    const QStringView whole = t.mid(wholeStart, j - wholeStart);
    QStringView fraction;
    if (j < t.size() && t[j] == QLatin1Char('.')) {
        const qsizetype k = Digits(t, j + 1);
        if (k == j + 1)
            return std::nullopt;
        fraction = t.mid(j + 1, k - j - 1);
        j = k;
    }
    const bool percent = j < t.size() && t[j] == QLatin1Char('%');
    if (percent)
        ++j;
    if (j != t.size())
        return std::nullopt;
    // a leading zero makes it a code ("007", "0012"); "0" and "0.5" are numbers
    if (!separators && whole.size() > 1 && whole.front() == QLatin1Char('0'))
        return Cell{Cell::Text, 0, {}};
    QString digits = whole.toString();
    if (separators)
        digits.remove(QLatin1Char(','));
    // beyond 15 digits a number loses its last digits: a long digit run is an identifier
    if (digits.size() + fraction.size() > 15)
        return Cell{Cell::Text, 0, {}};
    if (!fraction.isEmpty())
        digits += QLatin1Char('.') + fraction.toString();
    double v = digits.toDouble();
    if (percent)
        v /= 100;
    if (negative)
        v = -v;
    QString format = NumberFormat(separators, fraction.size(), percent);
    if (format == QLatin1String("0"))
        format.clear();   // a plain whole number: the general format shows it as printed
    return Cell{Cell::Number, v, format};
}

std::optional<Cell> AsDate(QStringView t)
{
    // yyyy/m/d, then optionally " h:mm" or " h:mm:ss"
    auto part = [&t](qsizetype &i, int minLen, int maxLen, QChar sep) -> std::optional<int> {
        if (sep != QChar() && (i >= t.size() || t[i++] != sep))
            return std::nullopt;
        const qsizetype j = Digits(t, i);
        if (j - i < minLen || j - i > maxLen)
            return std::nullopt;
        const int v = Int(t.mid(i, j - i));
        i = j;
        return v;
    };
    qsizetype i = 0;
    const auto y = part(i, 4, 4, QChar()), m = part(i, 1, 2, QLatin1Char('/')), d = part(i, 1, 2, QLatin1Char('/'));
    if (!y || !m || !d)
        return std::nullopt;
    const auto day = DaySerial(*y, *m, *d);
    if (i == t.size())
        return day ? std::optional<Cell>(Cell{Cell::Number, *day, QStringLiteral("yyyy/mm/dd")}) : std::nullopt;
    const auto h = part(i, 1, 2, QLatin1Char(' ')), mi = part(i, 2, 2, QLatin1Char(':'));
    std::optional<int> s = 0;
    const bool seconds = i < t.size();
    if (seconds)
        s = part(i, 2, 2, QLatin1Char(':'));
    if (!day || !h || !mi || !s || i != t.size() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    return Cell{Cell::Number, *day + (*h * 3600 + *mi * 60 + *s) / 86400.0,
                seconds ? QStringLiteral("yyyy/mm/dd hh:mm:ss") : QStringLiteral("yyyy/mm/dd hh:mm")};
}

} // namespace

Cell CellType(QStringView text, QStringView caption)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return {text.isEmpty() ? Cell::Empty : Cell::Text, 0, {}};
    const Cell asText{Cell::Text, 0, {}};
    // most cells are names and captions: only a digit or a minus sign can begin a number or a date
    const QChar first = t.front();
    if (!(first == QLatin1Char('-') || (first >= QLatin1Char('0') && first <= QLatin1Char('9'))) || NamesACode(caption))
        return asText;
    if (auto n = AsNumber(t))
        return *n;
    if (auto d = AsDate(t))
        return *d;
    return asText;
}

bool IsCaptionRow(const QStringList &cells)
{
    int filled = 0;
    for (const QString &t : cells) {
        if (t.trimmed().isEmpty())
            continue;
        for (QChar ch : t)
            if (ch.isDigit())
                return false;
        if (CellType(t).kind != Cell::Text)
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

// A workbook not closed is freed without writing anything.
struct Book {
    lxw_workbook *wb = nullptr;
    ~Book()
    {
        if (wb)
            lxw_workbook_free(wb);
    }
};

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

    const QByteArray file = QFile::encodeName(path);
    // the temporary sheet data beside the file, not in a /tmp that may live in memory
    QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    Book book;
    book.wb = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = book.wb ? workbook_add_worksheet(book.wb, "REPORT") : nullptr;
    if (!sheet) {
        reason = QStringLiteral("無法建立活頁簿");
        return false;
    }
    QHash<QString, lxw_format *> formats;
    auto formatFor = [&](const QString &f) -> lxw_format * {
        if (f.isEmpty())
            return nullptr;
        lxw_format *&fmt = formats[f];
        if (!fmt) {
            fmt = workbook_add_format(book.wb);
            format_set_num_format(fmt, f.toUtf8().constData());
        }
        return fmt;
    };

    std::vector<QString> captions(static_cast<size_t>(nCols));
    std::vector<double> widths(size_t(nCols), 0);
    QStringList cells;
    lxw_error err = LXW_NO_ERROR;
    for (int r = 0; r < nRows && err == LXW_NO_ERROR; ++r) {
        cells.clear();
        bool lineOnly = true;   // a title or condition line: the first cell only, and it may run on
        for (int c = 0; c < nCols; ++c) {
            cells << rows.Text(r, c);
            if (c > 0 && !cells.back().isEmpty())
                lineOnly = false;
            // a cell the sheet cannot hold whole: no file rather than a cut one
            if (cells.back().size() > MaxCellChars) {
                tooBig = true;
                reason = QStringLiteral("第 %1 列第 %2 欄有 %3 字元，超過 XLSX 儲存格可存放的 %4 字元")
                             .arg(r + 1).arg(c + 1).arg(cells.back().size()).arg(MaxCellChars);
                return false;
            }
        }
        for (int c = 0; c < nCols && err == LXW_NO_ERROR; ++c) {
            const QString &text = cells[c];
            const Cell cell = CellType(text, captions[size_t(c)]);
            if (cell.kind == Cell::Empty)
                continue;
            if (cell.kind == Cell::Number)
                err = worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.number, formatFor(cell.format));
            else if (text.contains(QLatin1Char('\r')))
                // a line break inside a sheet's cell is a bare LF; a CR would show as "_x000D_" in some readers
                err = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                             QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                                 .replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8().constData(), nullptr);
            else
                err = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
            if (!lineOnly)
                widths[size_t(c)] = std::max(widths[size_t(c)], DisplayWidth(text));
        }
        if (IsCaptionRow(cells))
            for (int c = 0; c < nCols; ++c)
                captions[size_t(c)] = cells[c];
    }
    for (int c = 0; c < nCols && err == LXW_NO_ERROR; ++c)
        if (widths[size_t(c)] > LXW_DEF_COL_WIDTH)
            err = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr);
    if (err == LXW_NO_ERROR) {
        lxw_workbook *wb = std::exchange(book.wb, nullptr);
        err = workbook_close(wb);
    }
    if (err != LXW_NO_ERROR) {
        reason = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    return true;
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
