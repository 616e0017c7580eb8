// A source of the planted SATA library that only names platform::FormatW in
// this comment and calls a namespace that merely ends in the same word: the
// contract reports nothing here.
int PlantedComment() { return myplatform::Count(); }  // not platform::Count
