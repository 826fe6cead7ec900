#!/bin/bash
# A SLURM job that shares a batch script's replicates and trials over four
# nodes: one rank per node, 16 threads each (an MPI build, -DTARNWELL_MPI=ON).
# Submit from the folder that holds study.txt and its charts: sbatch cluster_job.slurm
#SBATCH --job-name=tarnwell-study
#SBATCH --nodes=4
#SBATCH --ntasks-per-node=1
#SBATCH --cpus-per-task=16
#SBATCH --mem=16G
#SBATCH --time=04:00:00
srun --cpu-bind=none build-mpi/tarnwell --batch study.txt --threads "$SLURM_CPUS_PER_TASK" > study_memo.txt
