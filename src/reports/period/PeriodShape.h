#pragma once
// The shape every report of the "統計報表" page shares: a preview of its own,
// the period check, the printer choice, the page set-up, the title and period
// lines, tables whose every line is mirrored into the export grid, and the end
// that shows the preview and gives the main window back.
#include "reportoutput/ReportDocument.h"
#include "reports/core/buttons.h"
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>

class Recordset;

// The day of a date field ("YYYY/MM/DD") from the value's own text, as every
// reader shows it: the driver's date value costs a time-zone lookup per row.
// A value that is no stored date goes through Format with `picture`.
QString DayText(const Recordset &row, const QString &field, const QString &picture);
// The same for a field whose text the caller has read already.
QString DayText(const QString &text, const Recordset &row, const QString &field, const QString &picture);
// Whether a value's text is such a stored day (a time of day may follow);
// then its year, month and day (not checked as a date).
bool StoredDay(const QString &text, int &year, int &month, int &day);
// One row of a table call ("a|b|c;"), each cell as TableCell makes it: built
// in one string, as a long list asks for it row after row.
QString TableRow(std::initializer_list<QString> cells);

class PeriodReport {
public:
    // Runs one handler from start to end. A failure inside it is reported with
    // ShowErrLog(label); whatever happens, the pointer is reset, and a
    // document that was not shown is discarded.
    static void Run(const ReportCriteria &c, ReportContext &ctx, const QString &label,
                    const std::function<void(PeriodReport &)> &body);

    const ReportCriteria &c;
    ReportContext &ctx;
    std::unique_ptr<ReportDocument> pv;
    PrintDocument &vsp() { return pv->vsp; }

    // A fresh preview, prepared with this many export columns.
    void NewPreview(int fgCols = 10);
    // The same with the framed preview frmPrint, whose page frame prints the
    // heading fvHeader on every page.
    void NewFramedPreview(int fgCols = 10);
    // False, with "日期設定錯誤" on the status line, when both dates are given
    // and the start lies after the end: the handler then ends.
    bool PeriodOK(const QDateTime &start, const QDateTime &end);
    // False when an optional date criterion of the page (issue dates, validity
    // dates) holds text that is not a date: "發行日:日期格式錯誤" or
    // "有效期:日期格式錯誤" on the status line, and the handler ends before any
    // query (such text would compare with NULL and print zeros as if nothing matched).
    bool CriteriaDatesOK();
    // The user's printer wins when installed; otherwise the receipt printer
    // (UseReceiptPrinter); otherwise the preview's default.
    void ChoosePrinter();
    // The printer the user last chose for receipts in the print dialog, else
    // the bill printer of the store system, when installed, becomes the
    // document's printer; false when neither is installed.
    bool UseReceiptPrinter();
    // The store system's bill printer, as set ("" when not).
    static QString BillPrinter();
    // The framed reports take the user's printer field alone, and the bill
    // printer setting not at all. A name that is not installed leaves the
    // preview's printer as it was: nothing could print on it.
    void ChooseUserPrinter();
    // BuildingReport on the status line.
    void Start(bool hourglass = false);
    // Two text columns on a sheet printer, 細明體, "|;" separators, a narrow
    // margin on narrow paper; starts the document.
    void PageSetup();
    // A bold centred title (12 pt unless told), mirrored, and the preview's heading. Bold stays on.
    void Title(const QString &title, double size = 12);
    // The page start of the cancellation lists: on a sheet (wider than a
    // receipt roll) two columns with 350-twip margins, on a receipt printer
    // one column and the preview's margins; 細明體, "|;" separators, the
    // document started, the title, the program id with its letter. True on a sheet.
    bool ListPageStart(const QString &title, QChar letter);
    // "期間: " + from + "-" + to at the given size, 200 twips below, then the
    // criteria line of `criteria` (CriteriaLine), 500 after.
    void PeriodLine(const QString &from, const QString &to, double size = 9, const QStringList &criteria = {});
    // The line under the period that names what else the report was asked for
    // (the given criteria among `fields`, with their names), in the current
    // font; the typed workbook repeats it, the CSV and XLS files do not.
    // Nothing when none of them is given.
    void CriteriaLine(const QStringList &fields);
    // A printed line, mirrored.
    void Line(const QString &text);
    // A heading line over a table, mirrored: it never ends a column or page
    // alone, it goes on with the row after it.
    void Heading(const QString &text);
    // A caption row printed as a table body (Table's arguments), kept with the
    // row after it like a heading.
    void Caption(const QString &format, const QString &caption, bool continued = false,
                 const QColor &headerShade = {}, const QColor &bodyShade = {});
    // The heading line and caption row of a group (a ticket type and its
    // rows), both mirrored: kept with the group's first row, and printed again
    // at the top of each column or page the group runs on into. The group
    // ends where the next one begins or the document ends.
    void GroupHeading(const QString &line, const QString &format, const QString &caption);
    // One table output: format, header, body and shades as the print control
    // takes them; the header (when given) and the body (when given) are
    // mirrored, in that order. A continued table prints its header only where
    // it runs onto a new page, so only its body is mirrored.
    void Table(const QString &format, const QString &header, const QString &body, bool continued = false,
               const QColor &headerShade = {}, const QColor &bodyShade = {});
    // The page start of the framed reports: the title goes into the export
    // grid and the page heading only (the frame prints it on every page), then
    // "統計期間:" + from + "-" + to, an empty line, full table borders, centred.
    void FramedPageStart(const QString &title, double titleSize, const QString &from, const QString &to,
                         const QStringList &criteria = {});
    void SkipDown(int twips);
    // The hourglass of the reports that keep the main window usable while they run.
    void Hourglass();
    // The A4 reports' page start: 細明體, "|;" separators, the document
    // started, a 16 pt bold centred title (mirrored, the preview's heading),
    // then 12 pt and 500 twips down. Bold stays on.
    void A4Title(const QString &title);
    // The optional ticket conditions of the redemption lists (numbers, issue
    // and validity dates, the batch when asked for, customer, selling and
    // redeeming store), read from the page.
    QString DetailCriteria(bool withBatch = false) const;
    // The fields the redemption lists by type read: their type and batch, and DetailCriteria's.
    static inline const QStringList DetailFields = {
        QStringLiteral("txtTKType"),      QStringLiteral("txtTKNoB"),   QStringLiteral("txtTKDateS"), QStringLiteral("txtTKValidDate"),
        QStringLiteral("txtTKBatch"),     QStringLiteral("txtTKCust"),  QStringLiteral("txtStoreID"), QStringLiteral("txtUStoreID")};
    // The redemption lists by ticket type (A, H). One group per type, even
    // where its batches name it differently, for the period `where` (its
    // Where clause over TK_I i) and the page's batch and type; the tickets
    // of all groups come in one statement, `columns` of each ordered by type
    // and then `order`, narrowed by DetailCriteria. A redeemed ticket without
    // a batch forms the empty group, listed first on every server. Each group
    // prints its heading, a line per ticket (`line` prints it and returns its
    // price), then the total line ("合計", "共N筆", the sum) in `format` and
    // 500 twips down.
    struct TypeGroup {
        bool isNull;
        QString type, cell, dscpCell;   // the type as read, and both as table cells
    };
    void TypeGroups(const QString &where, const QString &columns, const QString &order, const QString &format,
                    const std::function<void(const TypeGroup &)> &heading,
                    const std::function<QString(const Recordset &)> &line);
    // Ends the document and hands it on to be shown (ShowReport).
    void Finish();

private:
    PeriodReport(const ReportCriteria &criteria, ReportContext &context) : c(criteria), ctx(context) {}
};
