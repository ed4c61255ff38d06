#pragma once
// A static picture control: a white ground with one bitmap file stretched
// over it, read from disk at every paint. The desktop programs' About boxes.

#include <QString>
#include <QWidget>

class QPainter;

class CPictureBox : public QWidget
{
    Q_OBJECT

public:
    explicit CPictureBox(QWidget* parent = nullptr);

    // Stores a copy of the path; the picture changes at the next paint.
    void SetBitmapPath(const QString& path);
    const QString& BitmapPath() const { return m_bitmapPath; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnPaint();
    // Loads the file as a bitmap and draws it over the whole control. Only
    // bitmap files load: anything else, or nothing, leaves the ground white.
    void DrawBitmap(QPainter& dc);

    QString m_bitmapPath;
};
