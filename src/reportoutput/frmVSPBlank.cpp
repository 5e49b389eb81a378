/*
 * Preview window whose default constructor gives PreviewWindow a plain ReportDocument; the other
 * takes any.
 */
#include "reportoutput/frmVSPBlank.h"

frmVSPBlank::frmVSPBlank(QWidget *parent) : frmVSPBlank(std::make_unique<ReportDocument>(ReportDocument::Frame::Plain), parent) {}

frmVSPBlank::frmVSPBlank(std::unique_ptr<ReportDocument> doc, QWidget *parent) : PreviewWindow(std::move(doc), parent) {}
