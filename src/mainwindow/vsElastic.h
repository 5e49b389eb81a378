#pragma once
// The status panel: a caption over a progress fill that colours the panel from
// the left. The status line of the main window and of long runs is one of these.
#include <QFrame>
#include <QString>

class vsElastic : public QFrame {
    Q_OBJECT
public:
    explicit vsElastic(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // 0 to 100
    int FloodPercent() const { return m_percent; }
    void setFloodPercent(int percent);
    void setCaptionAlignment(Qt::Alignment a);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    QSize sizeHint() const override;

private:
    QString m_caption;
    int m_percent = 0;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
};
