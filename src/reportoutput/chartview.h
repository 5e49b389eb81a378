#pragma once
// A report's chart drawn by Qt Charts: the preview's 圖表 view shows it, and
// the chart page after the table is the same chart as a picture.
#include "reportoutput/chart.h"
#include <QImage>
#include <QSize>

class QChart;
class PrintDocument;

// A new chart of the figures (the caller owns it).
QChart *NewChart(const ChartData &data);
// The chart as a picture of `logical` pixels at 96 dpi, drawn `scale` times as fine.
QImage ChartImage(const ChartData &data, QSize logical, double scale = 2);
// A page of its own after what the document holds, the chart filling its
// printable area. Nothing when the figures are empty.
void AddChartPage(PrintDocument &vsp, const ChartData &data);
