#include "CPictureBox.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

CPictureBox::CPictureBox(QWidget* parent)
    : QWidget(parent)
{
}

void CPictureBox::SetBitmapPath(const QString& path)
{
    m_bitmapPath = path;
}

void CPictureBox::paintEvent(QPaintEvent*)
{
    OnPaint();
}

void CPictureBox::OnPaint()
{
    QPainter dc(this);
    dc.fillRect(rect(), Qt::white);
    if (!m_bitmapPath.isEmpty()) {
        DrawBitmap(dc);
    }
}

void CPictureBox::DrawBitmap(QPainter& dc)
{
    // The format is fixed and not guessed from the content, so a PNG or any
    // other file that is not a bitmap loads nothing. Not cached: each paint
    // reads the file anew.
    QImageReader reader(m_bitmapPath, "bmp");
    reader.setAutoDetectImageFormat(false);
    const QImage bitmap = reader.read();
    if (bitmap.isNull()) {
        return;
    }
    // Stretched over the whole control; the aspect ratio is not kept.
    dc.drawImage(rect(), bitmap);
}
