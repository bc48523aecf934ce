#include <PlanesAsMats.h>
#include <opencv2/imgproc.hpp>

// Sharpens each channel: the picture plus once more its difference from a
// Gaussian blur of sigma 2, rounded and held within 0..255.
void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                      std::int32_t height)
{
    WithMats(plane, source, width, height, [](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
        cv::Mat blurred;
        for (int c = 0; c < 3; ++c) {
            cv::GaussianBlur(picture[c], blurred, cv::Size(13, 13), 2.0, 2.0, cv::BORDER_REPLICATE);
            cv::addWeighted(picture[c], 2.0, blurred, -1.0, 0.0, result[c]);
        }
    });
}
