// When an emulated tester that asks one request at a time sends its next one. Its clock is the
// host's polls. By default the tester waits until the bus has been quiet for a few polls since the
// last answer frame, as a tester does that leaves the ECU its time. In fast mode it goes on in the
// very poll after the answer's last frame is on the bus, as a tester does that sends its next
// request as soon as it has the whole answer; an answer that never completes still ends after the
// quiet polls, so a lost request shows as an exchange without its frames.
#pragma once

namespace vq::emu {

class RequestPacing {
 public:
  explicit RequestPacing(int quietPolls) : quietPolls_(quietPolls) {}

  void SetQuietPolls(int polls) { quietPolls_ = polls; }
  void SetFast(bool fast) { fast_ = fast; }

  // A request went out: its answer is awaited.
  void Sent() {
    awaiting_ = true;
    complete_ = false;
    quiet_ = 0;
  }
  // A frame of the awaited answer is on the bus; `last`: the answer is complete with it.
  void Frame(bool last) {
    quiet_ = 0;
    complete_ = complete_ || last;
  }
  // At a poll: true when the next request goes out in it.
  bool Poll() {
    if (!awaiting_) return true;
    if (!(fast_ && complete_) && ++quiet_ < quietPolls_) return false;
    awaiting_ = false;
    return true;
  }
  bool Awaiting() const { return awaiting_; }
  // The awaited answer is given up (the tester starts over).
  void Abandon() { awaiting_ = false; }

 private:
  int quietPolls_;
  bool fast_ = false;
  bool awaiting_ = false;
  bool complete_ = false;
  int quiet_ = 0;
};

}  // namespace vq::emu
