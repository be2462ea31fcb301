#pragma once

namespace vesperine
{

/** The bench views, in the order of the view tabs. The same numbers name the
    open view to the exports and, through viewBit(), to the bench.
*/
enum class MeasurementView : int
{
    response = 0,
    phase,
    harmonics,
    settingSweep,
    dynamics,
    levels,
    hammerstein,
    reverb,
    performance,
    waveshape
};

inline constexpr int measurementViewCount = (int) MeasurementView::waveshape + 1;

/** The views that need a long measurement of their own (the Hammerstein
    model, the impulse response, the processing time), which the bench runs
    only while one of them is open. Their data is also what a view's CSV
    export writes.
*/
constexpr bool hasLongMeasurement (MeasurementView view) noexcept
{
    return view >= MeasurementView::hammerstein && view <= MeasurementView::performance;
}

/** The bit that asks the bench for a view's long measurement (in
    Inspector::setViews and the bench link's views message), or 0: the
    Hammerstein view 1, the reverb view 2, the performance view 4.
*/
constexpr int viewBit (MeasurementView view) noexcept
{
    return hasLongMeasurement (view) ? 1 << ((int) view - (int) MeasurementView::hammerstein) : 0;
}

static_assert (viewBit (MeasurementView::hammerstein) == 1 && viewBit (MeasurementView::reverb) == 2
                   && viewBit (MeasurementView::performance) == 4 && viewBit (MeasurementView::waveshape) == 0,
               "the bench link's views message carries these bits");

} // namespace vesperine
