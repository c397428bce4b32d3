# Ordinary kriging of the cases the kriging tests hand over, with gstat: one line per case in the list
# file "samples.csv centres.csv out.csv range sill nugget nmin nmax"; writes one prediction per centre
# (NA where gstat leaves the centre unestimated).
suppressPackageStartupMessages(library(gstat))
args <- commandArgs(trailingOnly = TRUE)
cases <- readLines(args[1])
for (line in cases) {
  f <- strsplit(line, " ")[[1]]
  samples <- read.csv(f[1])
  centres <- read.csv(f[2])
  model <- vgm(psill = as.numeric(f[5]), "Sph", range = as.numeric(f[4]), nugget = as.numeric(f[6]))
  result <- krige(v ~ 1, locations = ~x + y + z, data = samples, newdata = centres, model = model,
                  nmin = as.integer(f[7]), nmax = as.integer(f[8]), maxdist = as.numeric(f[4]),
                  debug.level = 0)
  writeLines(ifelse(is.na(result$var1.pred), "NA", sprintf("%.17g", result$var1.pred)), f[3])
}
