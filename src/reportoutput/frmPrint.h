#pragma once
// The report preview with a page frame: when the document ends, every page
// gets the company name, the heading, the print time, the logo and a footer
// with program id, company name and page number (the framed document does it).
#include "reportoutput/PreviewWindow.h"

class frmPrint : public PreviewWindow {
    Q_OBJECT
public:
    explicit frmPrint(QWidget *parent = nullptr);
    explicit frmPrint(std::unique_ptr<ReportDocument> doc, QWidget *parent = nullptr);
};
