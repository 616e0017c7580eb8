// A source of the planted SATA library that calls the platform's own
// functions twice: the contract reports the file once.
int PlantedCalls() {
  platform::FormatW(L"");
  return static_cast<int>(platform::FormatW(L"").size());
}
