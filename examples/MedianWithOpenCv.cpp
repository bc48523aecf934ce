#include <PlanesAsMats.h>
#include <opencv2/imgproc.hpp>

// Each channel becomes the median of the 15 x 15 pixels around it; past the
// edges the edge pixels count again.
void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                      std::int32_t height)
{
    WithMats(plane, source, width, height, [](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
        for (int c = 0; c < 3; ++c)
            cv::medianBlur(picture[c], result[c], 15);
    });
}
