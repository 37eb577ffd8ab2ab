#pragma once

namespace bench {

// The refusal of damaged and hostile pictures and the cancel of heavy ones (bench_picture).
void registerPictureRefusals();

} // namespace bench
