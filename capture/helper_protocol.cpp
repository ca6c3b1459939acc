#include "capture/helper_protocol.h"

namespace scriv::helper {
namespace {

class Writer {
 public:
  explicit Writer(Type type) {
    out_.assign(4, '\0');  // the length, filled in by finish()
    out_.push_back(static_cast<char>(type));
  }
  Writer& u8(std::uint8_t v) {
    out_.push_back(static_cast<char>(v));
    return *this;
  }
  Writer& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Writer& i32(int v) { return u32(static_cast<std::uint32_t>(v)); }
  Writer& i64(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    return *this;
  }
  Writer& text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_.append(s);
    return *this;
  }
  std::string finish() {
    const auto n = static_cast<std::uint32_t>(out_.size() - 4);
    for (int i = 0; i < 4; ++i) out_[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return std::move(out_);
  }

 private:
  std::string out_;
};

// Reads a body with bounds checks; any short read leaves it failed.
class Reader {
 public:
  explicit Reader(std::string_view body) : in_(body) {}
  bool ok() const { return ok_; }
  bool done() const { return ok_ && pos_ == in_.size(); }
  std::uint8_t u8() {
    if (!need(1)) return 0;
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  std::uint32_t u32() {
    if (!need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(in_[pos_++])} << (8 * i);
    return v;
  }
  int i32() { return static_cast<int>(u32()); }
  std::int64_t i64() {
    if (!need(8)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(in_[pos_++])} << (8 * i);
    return static_cast<std::int64_t>(v);
  }
  bool flag() {
    const std::uint8_t v = u8();
    if (v > 1) ok_ = false;
    return v == 1;
  }
  std::string text() {
    const std::uint32_t n = u32();
    if (!need(n)) return {};
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // A count of entries each at least `minBytes` long: never more than the body can hold.
  std::uint32_t count(std::size_t minBytes) {
    const std::uint32_t n = u32();
    if (ok_ && n > (in_.size() - pos_) / minBytes) ok_ = false;
    return ok_ ? n : 0;
  }

 private:
  bool need(std::size_t n) {
    if (!ok_ || in_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

template <class T>
std::optional<T> Finish(const Reader& r, T value) {
  if (!r.done()) return std::nullopt;
  return value;
}

}  // namespace

bool operator==(const State& a, const State& b) {
  auto sameCards = [](const std::vector<CaptureCard>& x, const std::vector<CaptureCard>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i].interfaceName != y[i].interfaceName || x[i].address != y[i].address ||
          x[i].netmask != y[i].netmask)
        return false;
    return true;
  };
  auto sameDevices = [](const std::vector<PcapDevice>& x, const std::vector<PcapDevice>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i].name != y[i].name || x[i].description != y[i].description ||
          x[i].firstAddress != y[i].firstAddress)
        return false;
    return true;
  };
  return a.privileged == b.privileged && a.useWinsock == b.useWinsock && a.running == b.running &&
         a.selectedCard == b.selectedCard && a.selectedDevice == b.selectedDevice &&
         sameCards(a.cards, b.cards) && sameDevices(a.devices, b.devices);
}

std::string EncodeEmpty(Type type) { return Writer(type).finish(); }

std::string EncodeIndex(Type type, int index) { return Writer(type).i32(index).finish(); }

std::string EncodeSettings(const CaptureSettings& s) {
  return Writer(Type::Settings)
      .i32(s.channelIndex)
      .u8(s.kumomo)
      .u8(s.sorano)
      .u8(s.dupExcept)
      .u8(s.onlyOwnInput)
      .finish();
}

std::string EncodeDatagram(const DatagramEvent& d) {
  return Writer(Type::Datagram).i64(d.arrivalNs).text(d.source).i32(d.port).text(d.text).finish();
}

std::string EncodeText(Type type, const std::string& text) { return Writer(type).text(text).finish(); }

std::string EncodeLost(std::uint64_t packets) {
  return Writer(Type::Lost).i64(static_cast<std::int64_t>(packets)).finish();
}

std::string EncodeMessage(const MessageEvent& m) {
  return Writer(Type::Message)
      .text(m.caption)
      .text(m.text)
      .u8(static_cast<std::uint8_t>(m.icon))
      .finish();
}

std::string EncodeOwnAddress(const OwnAddressEvent& a) {
  return Writer(Type::OwnAddress).text(a.address).text(a.broadcast).finish();
}

std::string EncodeState(const State& s) {
  Writer w(Type::State);
  w.u8(s.privileged).u8(s.useWinsock).u8(static_cast<std::uint8_t>(s.running));
  w.u32(static_cast<std::uint32_t>(s.cards.size()));
  for (const CaptureCard& c : s.cards) w.text(c.interfaceName).u32(c.address).u32(c.netmask);
  w.i32(s.selectedCard);
  w.u32(static_cast<std::uint32_t>(s.devices.size()));
  for (const PcapDevice& d : s.devices) w.text(d.name).text(d.description).text(d.firstAddress);
  w.i32(s.selectedDevice);
  return w.finish();
}

std::optional<int> DecodeIndex(std::string_view body) {
  Reader r(body);
  const int i = r.i32();
  return Finish(r, i);
}

std::optional<CaptureSettings> DecodeSettings(std::string_view body) {
  Reader r(body);
  CaptureSettings s;
  s.channelIndex = r.i32();
  s.kumomo = r.flag();
  s.sorano = r.flag();
  s.dupExcept = r.flag();
  s.onlyOwnInput = r.flag();
  return Finish(r, s);
}

std::optional<DatagramEvent> DecodeDatagram(std::string_view body) {
  Reader r(body);
  DatagramEvent d;
  d.arrivalNs = r.i64();
  d.source = r.text();
  d.port = r.i32();
  d.text = r.text();
  return Finish(r, std::move(d));
}

std::optional<std::string> DecodeText(std::string_view body) {
  Reader r(body);
  std::string s = r.text();
  return Finish(r, std::move(s));
}

std::optional<std::uint64_t> DecodeLost(std::string_view body) {
  Reader r(body);
  const auto packets = static_cast<std::uint64_t>(r.i64());
  return Finish(r, packets);
}

std::optional<MessageEvent> DecodeMessage(std::string_view body) {
  Reader r(body);
  MessageEvent m;
  m.caption = r.text();
  m.text = r.text();
  const std::uint8_t icon = r.u8();
  if (icon > static_cast<std::uint8_t>(PromptIcon::Question)) return std::nullopt;
  m.icon = static_cast<PromptIcon>(icon);
  return Finish(r, std::move(m));
}

std::optional<OwnAddressEvent> DecodeOwnAddress(std::string_view body) {
  Reader r(body);
  OwnAddressEvent a;
  a.address = r.text();
  a.broadcast = r.text();
  return Finish(r, std::move(a));
}

std::optional<State> DecodeState(std::string_view body) {
  Reader r(body);
  State s;
  s.privileged = r.flag();
  s.useWinsock = r.flag();
  const std::uint8_t running = r.u8();
  if (running > static_cast<std::uint8_t>(Running::Pcap)) return std::nullopt;
  s.running = static_cast<Running>(running);
  for (std::uint32_t n = r.count(12), i = 0; i < n; ++i) {
    CaptureCard c;
    c.interfaceName = r.text();
    c.address = r.u32();
    c.netmask = r.u32();
    s.cards.push_back(std::move(c));
  }
  s.selectedCard = r.i32();
  for (std::uint32_t n = r.count(12), i = 0; i < n; ++i) {
    PcapDevice d;
    d.name = r.text();
    d.description = r.text();
    d.firstAddress = r.text();
    s.devices.push_back(std::move(d));
  }
  s.selectedDevice = r.i32();
  return Finish(r, std::move(s));
}

FrameReader::Result FrameReader::Next(Frame& out) {
  if (bad_) return Result::Bad;
  const std::size_t available = buffer_.size() - offset_;
  if (available < 4) return Result::NeedMore;
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= std::uint32_t{static_cast<std::uint8_t>(buffer_[offset_ + static_cast<std::size_t>(i)])}
         << (8 * i);
  if (n == 0 || n > kMaxFrame) {
    bad_ = true;
    return Result::Bad;
  }
  if (available - 4 < n) return Result::NeedMore;
  out.type = static_cast<Type>(static_cast<std::uint8_t>(buffer_[offset_ + 4]));
  out.body.assign(buffer_, offset_ + 5, n - 1);
  offset_ += 4 + n;
  // Drop what was read once it is most of the buffer (keeps appends cheap).
  if (offset_ > 65536 && offset_ * 2 > buffer_.size()) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  return Result::Frame;
}

}  // namespace scriv::helper
