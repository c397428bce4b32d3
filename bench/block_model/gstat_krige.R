# The peer of the side-by-side kriging timings: gstat's krige on the samples and block centres that
# vantric_kriging_timing --write left in a folder, with the same spherical model and neighbourhood.
# Prints the threads (gstat's krige runs on one), then the seconds of krige alone.
#   Rscript gstat_krige.R <dir> <nmax> <range> <sill> <nugget>
suppressPackageStartupMessages(library(gstat))
args <- commandArgs(trailingOnly = TRUE)
samples <- read.csv(file.path(args[1], "samples.csv"))
centres <- read.csv(file.path(args[1], "centres.csv"))
range <- as.numeric(args[3])
model <- vgm(psill = as.numeric(args[4]), "Sph", range = range, nugget = as.numeric(args[5]))
elapsed <- system.time(
  result <- krige(v ~ 1, locations = ~x + y + z, data = samples, newdata = centres, model = model,
                  nmin = 1, nmax = as.integer(args[2]), maxdist = range, debug.level = 0)
)[["elapsed"]]
if (nrow(result) != nrow(centres)) stop("gstat returned the wrong number of blocks")
cat(sprintf("threads 1\n%.4f\n", elapsed))
