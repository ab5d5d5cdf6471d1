// Figures of the payload readers: CPU time to read a body of customer records
// the way the request pipeline does (First, then every pair of every record)
// for a JSON body of about 1.7 MB (9,300 records of
// eight attributes) and XML and CSV bodies of the same records.
//
// Times are CPU times of the reading thread; each format is read `repeats`
// times and the median, the fastest and the slowest read are printed, with
// the throughput of the median.
// Usage: reader_bench [records] [repeats]
// To compare two builds, run their binaries alternately (A B A B ...),
// pinned to one CPU with taskset, and compare the medians of one run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "server/serialization/uKwSerializer.h"

namespace {

struct TAttribute {
  const char* Name;
  std::string Value;
};

std::vector<TAttribute> RecordValues(int i) {
  const char* names[] = {"Ann", "Bob", "Carla", "Dmitri", "Eve", "Fiona", "Gus", "Hanna"};
  return {{"Sbs No", "1"},
          {"Store No", std::to_string(i % 50)},
          {"First Name", names[i % 8]},
          {"Last Name", "Lastname" + std::to_string(i % 977)},
          {"Address1", std::to_string(i % 900 + 1) + " Market Street"},
          {"City", "Springfield"},
          {"EMail", "customer" + std::to_string(i) + "@example.com"},
          {"Phone1", "555-01" + std::to_string(10 + i % 90)}};
}

std::string JsonBody(int records) {
  std::string body = "{\"Customers\":[";
  for (int i = 0; i < records; ++i) {
    body += i ? ",{" : "{";
    bool first = true;
    for (const auto& a : RecordValues(i)) {
      if (!first) body += ',';
      first = false;
      body.append("\"").append(a.Name).append("\":\"").append(a.Value).append("\"");
    }
    body += '}';
  }
  return body + "]}";
}

std::string XmlBody(int records) {
  std::string body = "<Customers>";
  for (int i = 0; i < records; ++i) {
    body += "<Customer>";
    for (const auto& a : RecordValues(i))
      body.append("<ATT id=\"").append(a.Name).append("\">").append(a.Value).append("</ATT>");
    body += "</Customer>";
  }
  return body + "</Customers>";
}

std::string CsvBody(int records) {
  std::string body;
  bool first = true;
  for (const auto& a : RecordValues(0)) {
    if (!first) body += ',';
    first = false;
    body += a.Name;
  }
  body += "\r\n";
  for (int i = 0; i < records; ++i) {
    first = true;
    for (const auto& a : RecordValues(i)) {
      if (!first) body += ',';
      first = false;
      body += a.Value;
    }
    body += "\r\n";
  }
  return body;
}

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reads the whole body once; returns the number of pairs read.
std::size_t ReadOnce(const TDeserializerFactory& factory, const char* format,
                     const std::string& body) {
  TStringStream stream(body);
  auto reader = factory.CreateDeserializer(format, stream, "Customers", "Customer");
  std::size_t pairs = 0;
  reader->First();
  while (reader->HasRecord()) {
    while (!reader->EndOfRecord())
      if (!reader->GetNameAndValue().Name.empty()) ++pairs;
    reader->Next();
  }
  return pairs;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 9300;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 15;
  TDeserializerFactory factory;
  RegisterStandardDeserializers(factory);
  struct TFormat {
    const char* Name;
    std::string Body;
  } formats[] = {{"JSON", JsonBody(records)}, {"XML", XmlBody(records)}, {"CSV", CsvBody(records)}};
  std::printf("%-5s %10s %8s %10s %10s %10s %8s\n", "fmt", "bytes", "pairs", "median_ms", "min_ms",
              "max_ms", "MB/s");
  for (const auto& f : formats) {
    std::vector<double> times;
    std::size_t pairs = 0;
    for (int r = 0; r < repeats; ++r) {
      const double t0 = ThreadSeconds();
      pairs = ReadOnce(factory, f.Name, f.Body);
      times.push_back(ThreadSeconds() - t0);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%-5s %10zu %8zu %10.2f %10.2f %10.2f %8.1f\n", f.Name, f.Body.size(), pairs,
                median * 1e3, times.front() * 1e3, times.back() * 1e3,
                static_cast<double>(f.Body.size()) / median / 1e6);
  }
  return 0;
}
