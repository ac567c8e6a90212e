/*
 * Turns counts and fractions into ClusterProgress items and posts them on the caller's sink. Batch
 * and super-resolution fractions go through clamp_fraction first, and each double that becomes an
 * integer does so through saturating_u64, so NaN or an out-of-range value never reaches the
 * integer cast. No state is kept between calls.
 */
#include "bridge/progress.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>


namespace zv::progress {
namespace {

void post_item(const bridge::StreamSink& sink, std::string_view stage, std::uint64_t current, std::uint64_t total,
               double fraction, std::string_view message) {
  // The temporary holds its own copy of the sink for this statement; the caller still holds one,
  // so its going does not end the stream.
  bridge::ProgressSink<bridge::ClusterProgress>(sink).post(
      {std::string(stage), current, total, fraction, std::string(message)});
}

}  // namespace

double clamp_fraction(double fraction) {
  // std::max(0.0, NaN) yields 0.0, so without this return NaN would turn into 0.
  if (std::isnan(fraction)) return fraction;
  return std::min(1.0, std::max(0.0, fraction));
}

std::uint64_t percent_of(double clamped_fraction) {
  const double p = std::round(clamped_fraction * 100.0);
  return saturating_u64(std::clamp(p, 0.0, 100.0));
}

std::uint64_t saturating_u64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  // The bound is 2^64; casting a double that large to u64 is undefined, so it is caught before the
  // cast.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

void post_pdf_export_progress(const bridge::StreamSink& sink, std::uint64_t current, std::uint64_t total,
                              std::string_view text) {
  double fraction = static_cast<double>(current) / static_cast<double>(total);
  if (fraction > 1.0) fraction = 1.0;
  std::string message = "正在导出 " + std::to_string(current) + "/" + std::to_string(total) + " ";
  message.append(text);
  post_item(sink, "image_to_pdf", current, total, fraction, message);
}

void post_ogp_batch_progress(const bridge::StreamSink& sink, std::uint64_t total, double fraction,
                             std::string_view message) {
  const double f = clamp_fraction(fraction);
  // 10 items at 0.25 give 2.5, reported as 3. The min also covers totals above 2^53, which may
  // round up on conversion to double.
  const std::uint64_t done = std::min(total, saturating_u64(std::ceil(static_cast<double>(total) * f)));
  post_item(sink, "ogp_preview_batch", done, total, f, message);
  post_item(sink, "ogp_preview_batch_percent", percent_of(f), 100, f, message);
}

void post_ogp_batch_progress_from_state(const std::shared_ptr<OgpBatchProgressState>& state,
                                        const bridge::StreamSink& sink, double fraction, std::string_view message) {
  post_ogp_batch_progress(sink, state->total, fraction, message);
}

void post_super_resolution_progress(const bridge::StreamSink& sink, double fraction, std::string_view message) {
  const double f = clamp_fraction(fraction);
  post_item(sink, "super_resolution", percent_of(f), 100, f, message);
}

}  // namespace zv::progress
