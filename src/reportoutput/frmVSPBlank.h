#pragma once
// The plain report preview: what the report prints is all there is.
#include "reportoutput/PreviewWindow.h"

class frmVSPBlank : public PreviewWindow {
    Q_OBJECT
public:
    explicit frmVSPBlank(QWidget *parent = nullptr);
    explicit frmVSPBlank(std::unique_ptr<ReportDocument> doc, QWidget *parent = nullptr);
};
