#include <PlanesAsMats.h>
#include <opencv2/imgproc.hpp>

// Each channel's histogram equalised: its values spread over 0..255 by how
// many pixels lie below them.
void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                      std::int32_t height)
{
    WithMats(plane, source, width, height, [](const cv::Mat (&picture)[3], cv::Mat (&result)[3]) {
        for (int c = 0; c < 3; ++c)
            cv::equalizeHist(picture[c], result[c]);
    });
}
