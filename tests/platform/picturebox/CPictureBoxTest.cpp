#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/picturebox/CPictureBox.h"

namespace {

// A 100 x 50 picture: left half red, right half blue.
QImage TwoColours()
{
    QImage image(100, 50, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 50, 50, Qt::red);
    p.fillRect(50, 0, 50, 50, Qt::blue);
    return image;
}

bool AllOf(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != colour) {
                return false;
            }
        }
    }
    return true;
}

class CPictureBoxTest : public ::testing::Test
{
protected:
    CPictureBoxTest() { m_box.resize(200, 200); }

    QString File(const char* name) const { return m_dir.filePath(name); }
    QImage Shot() { return m_box.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QTemporaryDir m_dir;
    CPictureBox m_box;
};

TEST_F(CPictureBoxTest, OnlyABitmapFileDrawsOnTheWhiteGround)
{
    ASSERT_TRUE(TwoColours().save(File("picture.png"), "PNG"));
    ASSERT_TRUE(TwoColours().save(File("png-named.bmp"), "PNG"));  // a PNG whatever its name
    const struct {
        const char* what;
        QString path;
    } kWhite[] = {
        {"empty path", QString()},
        {"missing file", File("absent.bmp")},
        {"PNG file", File("picture.png")},
        {"PNG named .bmp", File("png-named.bmp")},
        {"a folder", m_dir.path()},
    };
    for (const auto& c : kWhite) {
        SCOPED_TRACE(c.what);
        m_box.SetBitmapPath(c.path);
        EXPECT_TRUE(AllOf(Shot(), Qt::white));
    }
}

TEST_F(CPictureBoxTest, ABitmapIsStretchedOverTheWholeControl)
{
    ASSERT_TRUE(TwoColours().save(File("picture.bmp"), "BMP"));
    m_box.SetBitmapPath(File("picture.bmp"));
    const QImage shot = Shot();
    ASSERT_EQ(shot.size(), QSize(200, 200));
    // Twice as wide and four times as high: the halves meet at x = 100.
    EXPECT_TRUE(AllOf(shot.copy(0, 0, 100, 200), Qt::red));
    EXPECT_TRUE(AllOf(shot.copy(100, 0, 100, 200), Qt::blue));
}

TEST_F(CPictureBoxTest, ThePathAndTheFileAreReadAtEachPaint)
{
    ASSERT_TRUE(TwoColours().save(File("one.bmp"), "BMP"));
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(File("two.bmp"), "BMP"));

    m_box.SetBitmapPath(File("one.bmp"));
    EXPECT_EQ(m_box.BitmapPath(), File("one.bmp"));
    EXPECT_EQ(Shot().pixelColor(10, 10), QColor(Qt::red));
    m_box.SetBitmapPath(File("two.bmp"));
    EXPECT_TRUE(AllOf(Shot(), Qt::green));

    // Nothing is cached: a file changed on disk shows at the next paint.
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    ASSERT_TRUE(black.save(File("two.bmp"), "BMP"));
    EXPECT_TRUE(AllOf(Shot(), Qt::black));
    QFile(File("two.bmp")).resize(20);  // cut short: no longer loads
    EXPECT_TRUE(AllOf(Shot(), Qt::white));
}

} // namespace
