// zorva_desktop_icons: writes the program's icon for the desktop's icon theme, one PNG
// per size, scaled down from the brand icon: zorva_desktop_icons ICON.png OUTPUT_FOLDER
// gives OUTPUT_FOLDER/<n>x<n>/apps/zorva-studio.png for each size of the hicolor theme
// from 48 to 512 pixels.
#include <juce_graphics/juce_graphics.h>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: zorva_desktop_icons ICON.png OUTPUT_FOLDER\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto out = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));
    const auto icon = juce::ImageFileFormat::loadFrom (source);
    if (! icon.isValid())
    {
        std::cerr << "zorva_desktop_icons: cannot read " << source.getFullPathName() << "\n";
        return 1;
    }

    for (int size : { 48, 64, 96, 128, 256, 512 })
    {
        // Halving in steps keeps a smooth picture; the last step lands on the size.
        auto image = icon.convertedToFormat (juce::Image::ARGB);
        while (image.getWidth() / 2 >= size)
            image = image.rescaled (image.getWidth() / 2, image.getHeight() / 2, juce::Graphics::highResamplingQuality);
        if (image.getWidth() != size)
            image = image.rescaled (size, size, juce::Graphics::highResamplingQuality);

        const auto file = out.getChildFile (juce::String (size) + "x" + juce::String (size)).getChildFile ("apps/zorva-studio.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "zorva_desktop_icons: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
