// A client library that has OCIClientVersion and none of the other calls the
// Oracle backend resolves: what an outdated or foreign library looks like to
// the loader.

#define VORAND_DOUBLE_EXPORT __attribute__((visibility("default")))

extern "C" VORAND_DOUBLE_EXPORT void OCIClientVersion(int* major, int* minor, int* update,
                                                      int* patch, int* portUpdate) {
  *major = 11;
  *minor = 2;
  *update = 0;
  *patch = 0;
  *portUpdate = 0;
}
