// A library named as a format that exports its procedure without the version node F.
extern "C" __attribute__((visibility("default"))) int SINPROC() { return 7; }
