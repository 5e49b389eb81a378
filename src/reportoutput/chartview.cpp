#include "reportoutput/chartview.h"
#include "reportoutput/PrintDocument.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

QChart *NewChart(const ChartData &data)
{
    auto *chart = new QChart;
    chart->setTitle(data.title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // one series needs no legend: the title and the axis say what it is
    chart->legend()->setVisible(data.series.size() > 1);

    auto *categories = new QBarCategoryAxis;
    categories->append(data.categories);
    categories->setTitleText(data.categoryAxis);
    // a month of days side by side would each be cut to "…": they stand upright
    if (data.categories.size() > 12) {
        categories->setLabelsAngle(-90);
        categories->setTruncateLabels(false);
    }
    auto *values = new QValueAxis;
    values->setTitleText(data.valueAxis);
    values->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    double top = 0;
    if (data.kind == ChartSpec::Kind::Line) {
        for (const ChartData::Series &s : data.series) {
            auto *line = new QLineSeries;
            line->setName(s.name);
            // a line over a category axis: point i sits on category i
            for (size_t i = 0; i < s.values.size(); ++i) {
                line->append(double(i), s.values[i]);
                top = std::max(top, s.values[i]);
            }
            line->setPointsVisible(s.values.size() < 60);
            chart->addSeries(line);
            line->attachAxis(categories);
            line->attachAxis(values);
        }
    } else {
        QAbstractBarSeries *bars = data.kind == ChartSpec::Kind::StackedBar ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
                                                                            : new QBarSeries;
        std::vector<double> stacked(size_t(data.categories.size()), 0);
        for (const ChartData::Series &s : data.series) {
            auto *set = new QBarSet(s.name);
            for (size_t i = 0; i < s.values.size(); ++i) {
                *set << s.values[i];
                stacked[i] = data.kind == ChartSpec::Kind::StackedBar ? stacked[i] + s.values[i] : std::max(stacked[i], s.values[i]);
            }
            bars->append(set);
        }
        top = stacked.empty() ? 0 : *std::max_element(stacked.begin(), stacked.end());
        // a histogram's bars touch: they divide one range of values
        if (data.kind == ChartSpec::Kind::Histogram)
            bars->setBarWidth(1.0);
        chart->addSeries(bars);
        bars->attachAxis(categories);
        bars->attachAxis(values);
    }
    values->setRange(0, top > 0 ? top * 1.05 : 1);
    values->applyNiceNumbers();
    return chart;
}

QImage ChartImage(const ChartData &data, QSize logical, double scale)
{
    QGraphicsScene scene;
    QChart *chart = NewChart(data);
    scene.addItem(chart);   // the scene owns it from here
    const QRectF area(QPointF(0, 0), QSizeF(logical));
    chart->setGeometry(area);
    QImage image(QSize(int(std::ceil(logical.width() * scale)), int(std::ceil(logical.height() * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())), area);
    return image;
}

void AddChartPage(PrintDocument &vsp, const ChartData &data)
{
    if (data.Empty())
        return;
    vsp.NewPage();
    const int left = vsp.MarginLeft(), top = vsp.MarginTop();
    const int right = vsp.PageWidth() - vsp.MarginRight(), bottom = vsp.PageHeight() - vsp.MarginBottom();
    if (right <= left || bottom <= top)
        return;
    // 15 twips to a pixel at 96 dpi; drawn 1.5 times as fine (144 dpi) for
    // paper: its lines and letters are as sharp there as at twice, at half the
    // pixels to draw and to compress into the PDF
    const QSize logical((right - left) / 15, (bottom - top) / 15);
    vsp.DrawPicture(ChartImage(data, logical, 1.5), left, top, right, bottom);
}
