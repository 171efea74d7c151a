/*
 * Collects encoded records into groups that reach the sink whole or not at all. Encoder calls
 * append to out_; commit() then closes the group or drops it at the limit, and calls flush() once
 * enough committed bytes wait. After a short write, flush() has the file cut back to the last
 * complete group.
 */
#include "tools/trace/trace_stream.h"

#include <algorithm>

namespace trace {

StreamWriter::StreamWriter(Sink& sink, uint64_t limit) : sink_(sink), limit_(limit) { header(); }

StreamWriter::Status StreamWriter::commit() {
  // With a limit of 100, 60 bytes written, 30 committed and 20 new, 110 is too many: the 20 are
  // dropped and the file ends at 90.
  if (written_ + out_.size() > limit_) {
    out_.resize(whole());
    const Status flushed = flush();
    return flushed == Status::Ok ? Status::Limit : flushed;
  }
  if (out_.size() > whole()) groups_.push_back(GroupEnd{out_.size(), vblanks()});
  return whole() >= kFlushBytes ? flush() : Status::Ok;
}

StreamWriter::Status StreamWriter::flush() {
  const size_t whole = this->whole();
  // If groups end at 16, 50 and 90 and 60 bytes arrive, the search stops at 90 and the group
  // before it counts: written_ grows by 50 and the 10 stray bytes are cut.
  const size_t reached = whole == 0 ? 0 : std::min(sink_.write(out_.data(), whole), whole);
  // The groups that reached the file whole, all of them unless the write failed.
  const auto after = std::upper_bound(groups_.begin(), groups_.end(), reached,
                                      [](size_t bytes, const GroupEnd& group) { return bytes < group.end; });
  if (after != groups_.begin()) {
    written_ += std::prev(after)->end;
    writtenFrames_ = std::prev(after)->frames;
  }
  // Records not yet committed stay and move to the front of the buffer. The group ends are offsets
  // into the erased part, so they go with it.
  out_.erase(out_.begin(), out_.begin() + ptrdiff_t(whole));
  groups_.clear();
  if (reached < whole) {
    sink_.cut(written_);
    return Status::WriteError;
  }
  return Status::Ok;
}

}  // namespace trace
