// A drawn plot kept as what it draws, so that it can be drawn again on
// another canvas: a figure at another size or in a vector format.
#pragma once
#include <memory>
#include <mutex>

namespace tarnwell {

class Canvas;

class PlotPicture {
public:
    virtual ~PlotPicture() = default;
    // Draws the whole picture on image, as the plot page shows it; as a
    // figure the title names what is plotted.
    virtual void draw(Canvas& image, bool figure) const = 0;
    // No bar or curve: the picture holds nothing but axes.
    virtual bool empty() const = 0;
};

// The picture a plot image shows. The job's thread sets it as it draws;
// the window may read it meanwhile.
class PictureSlot {
public:
    void set(std::shared_ptr<const PlotPicture> picture) {
        std::lock_guard lock(mutex_);
        picture_ = std::move(picture);
    }
    std::shared_ptr<const PlotPicture> get() const {
        std::lock_guard lock(mutex_);
        return picture_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const PlotPicture> picture_;
};

}  // namespace tarnwell
