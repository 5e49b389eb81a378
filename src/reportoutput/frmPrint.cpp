/*
 * Preview window whose default constructor gives PreviewWindow a framed ReportDocument.
 */
#include "reportoutput/frmPrint.h"

frmPrint::frmPrint(QWidget *parent) : frmPrint(std::make_unique<ReportDocument>(ReportDocument::Frame::Framed), parent) {}

frmPrint::frmPrint(std::unique_ptr<ReportDocument> doc, QWidget *parent) : PreviewWindow(std::move(doc), parent) {}
