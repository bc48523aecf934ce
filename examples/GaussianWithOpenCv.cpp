#include <PlanesAsMats.h>
#include <opencv2/imgproc.hpp>

// A Gaussian blur of sigma 3 over 19 x 19 pixels, each channel on its own;
// past the edges the edge pixels count again.
void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                      std::int32_t height)
{
    WithMats(plane, source, width, height, [](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
        for (int c = 0; c < 3; ++c)
            cv::GaussianBlur(picture[c], result[c], cv::Size(19, 19), 3.0, 3.0, cv::BORDER_REPLICATE);
    });
}
