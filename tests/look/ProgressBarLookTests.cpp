#include "panel/ProgressBarLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// The panel's bar.
constexpr int barWidth = 450;
constexpr int barHeight = 24;

// Rows below the text (centred in a 14.4-pixel font) and below the glass highlight, where the
// lozenge is a saturated blue from end to end.
constexpr int rowsClearOfText[] = { 18, 19, 20, 21 };

// The text stays in the middle third of the bar.
constexpr int textLeftLimit = 150;
constexpr int textRightLimit = 300;

const juce::File imageFolder { LOOK_TEST_IMAGE_DIR };

// The lozenge's body; its half-pixel outline blends into the silver around it far more weakly.
bool isLozengeBlue (juce::Colour c) { return c.getBlue() > c.getRed() + 80 && c.getBlue() > c.getGreen() + 80; }

// A bar set up as the panel sets it up, and renders of it straight from the look-and-feel.
class ProgressBarLook : public ::testing::Test
{
protected:
    ProgressBarLook()
    {
        bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::silver);
        bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::blue);
        bar.setSize (barWidth, barHeight);
        bar.setLookAndFeel (&look);
    }

    ~ProgressBarLook() override { bar.setLookAndFeel (nullptr); }

    juce::Image render (double progress, const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, barWidth, barHeight, true);
        juce::Graphics g (image);
        look.drawProgressBar (g, bar, barWidth, barHeight, progress, text);
        return image;
    }

    static void save (const juce::Image& image, const juce::String& name)
    {
        imageFolder.createDirectory();
        auto file = imageFolder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Blue pixels on a row clear of the text, checked to be one unbroken run from x = 1.
    static int lozengeLengthOnRow (const juce::Image& image, int y)
    {
        int length = 0;
        for (int x = 0; x < barWidth; ++x)
        {
            if (isLozengeBlue (image.getPixelAt (x, y)))
            {
                EXPECT_EQ (x, 1 + length) << "blue pixels on row " << y << " are not one run from x = 1";
                ++length;
            }
        }
        return length;
    }

    double value = 0.0;
    ProgressBarLookAndFeel look;
    juce::ProgressBar bar { value };
};

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < barHeight; ++y)
        for (int x = 0; x < barWidth; ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

//==============================================================================
struct LookCase
{
    const char* name;
    double progress;
    int lozengeLength;
    const char* text; // what the framework's bar hands its look: the percentage within 0..1, else nothing
};

class ProgressBarLookAt : public ProgressBarLook, public ::testing::WithParamInterface<LookCase>
{
};

TEST_P (ProgressBarLookAt, drawsALozengeClampedToTheBarOnSilver)
{
    const auto& c = GetParam();
    const auto image = render (c.progress, c.text);
    save (image, juce::String ("progress_") + c.name + ".png");

    for (const int y : rowsClearOfText)
    {
        SCOPED_TRACE (y);
        EXPECT_EQ (lozengeLengthOnRow (image, y), c.lozengeLength);
    }

    // Past the lozenge and the pixel its outline touches, the bar is the flat background.
    for (int y = 0; y < barHeight; ++y)
    {
        for (int x = c.lozengeLength + 2; x < barWidth; ++x)
        {
            if (x < textLeftLimit || x >= textRightLimit)
            {
                ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::silver) << "x " << x << " y " << y;
            }
        }
    }
}

TEST_P (ProgressBarLookAt, showsThePercentageCentredOrNothing)
{
    const auto& c = GetParam();
    const auto withText = render (c.progress, c.text);
    const auto withoutText = render (c.progress, {});

    int left = barWidth, right = -1, top = barHeight, bottom = -1;
    for (int y = 0; y < barHeight; ++y)
        for (int x = 0; x < barWidth; ++x)
            if (withText.getPixelAt (x, y) != withoutText.getPixelAt (x, y))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    if (juce::String (c.text).isEmpty())
    {
        EXPECT_EQ (right, -1) << "something was drawn for an empty text";
        return;
    }

    ASSERT_GE (right, 0) << "no text drawn";
    EXPECT_NEAR ((left + right) / 2.0, barWidth / 2.0, 3.0);
    EXPECT_NEAR ((top + bottom) / 2.0, barHeight / 2.0, 3.0);
    // Glyphs of a 14.4-pixel font: digits are roughly 10 pixels tall.
    EXPECT_GE (bottom - top + 1, 8);
    EXPECT_LE (bottom - top + 1, 15);
    EXPECT_GT (left, textLeftLimit);
    EXPECT_LT (right, textRightLimit);

    // The text's colour is the one that stands out against both silver and blue.
    const auto ink = juce::Colour::contrasting (juce::Colours::silver, juce::Colours::blue);
    bool inkFound = false;
    for (int y = top; y <= bottom && ! inkFound; ++y)
        for (int x = left; x <= right && ! inkFound; ++x)
        {
            const auto p = withText.getPixelAt (x, y);
            inkFound = std::abs (p.getRed() - ink.getRed()) <= 8 && std::abs (p.getGreen() - ink.getGreen()) <= 8
                       && std::abs (p.getBlue() - ink.getBlue()) <= 8;
        }
    EXPECT_TRUE (inkFound) << "no pixel in the text colour " << ink.toDisplayString (true);
}

TEST_P (ProgressBarLookAt, hasNoBusyPatternAtAnyValue)
{
    const auto& c = GetParam();
    const auto first = render (c.progress, c.text);
    // The framework's busy stripes move every 15 ms.
    juce::Thread::sleep (40);
    const auto second = render (c.progress, c.text);
    EXPECT_TRUE (sameImages (first, second)) << "the drawing changes with time";

    // Inside the lozenge every row is one colour along x (the glass shading changes only with y).
    for (int y = 0; y < barHeight; ++y)
    {
        const auto reference = first.getPixelAt (3, y);
        for (int x = 3; x <= c.lozengeLength - 2; ++x)
        {
            if (x < textLeftLimit || x >= textRightLimit)
            {
                ASSERT_EQ (first.getPixelAt (x, y), reference) << "x " << x << " y " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Values, ProgressBarLookAt,
                          ::testing::Values (LookCase { "negative", -0.5, 0, "" }, LookCase { "000", 0.0, 0, "0%" },
                                             LookCase { "050", 0.5, 224, "50%" },
                                             LookCase { "100", 1.0, 448, "100%" },
                                             LookCase { "150", 1.5, 448, "" }),
                          [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
TEST_F (ProgressBarLook, aNegativeValueLeavesOnlyTheSilverBackground)
{
    const auto image = render (-0.5, {});
    for (int y = 0; y < barHeight; ++y)
        for (int x = 0; x < barWidth; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::silver) << "x " << x << " y " << y;
}

TEST_F (ProgressBarLook, valuesAboveOneDrawTheSameFullLozengeAsOne)
{
    EXPECT_TRUE (sameImages (render (1.5, {}), render (1.0, {})));
    EXPECT_TRUE (sameImages (render (1000.0, {}), render (1.0, {})));
}

TEST_F (ProgressBarLook, takesItsColoursFromTheBarItself)
{
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::red);
    const auto image = render (0.5, {});
    EXPECT_EQ (image.getPixelAt (barWidth - 1, 0), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (400, 12), juce::Colours::white);
    const auto lozenge = image.getPixelAt (100, 12);
    EXPECT_GT (lozenge.getRed(), lozenge.getBlue() + 60);
}

} // namespace
